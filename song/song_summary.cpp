/*
 * Counts a song's events by kind, keeping the latest event time as the duration. Per channel, in a
 * map ordered by number, it gathers the counts, and the programs and note range of its ON events.
 */
#include "song/song_summary.h"

#include <algorithm>
#include <array>
#include <map>

namespace orvane {
namespace {

void widenRange(int note, int& low, int& high) {
    // A low of -1 means no note yet, so the first note sets it; the high needs no such case, as
    // any note beats -1.
    low = low < 0 ? note : std::min(low, note);
    high = std::max(high, note);
}

}  // namespace

SongSummary SummarizeSong(const EventTable& events) {
    SongSummary s;
    s.events = events.EventCount;
    s.lastLineTime = events.total();
    std::map<int, ChannelUse> channels;
    for (int i = 0; i < events.EventCount; ++i) {
        const auto k = static_cast<size_t>(i);
        // It starts from 0, so events before the start never lower the duration.
        s.duration = std::max(s.duration, static_cast<double>(events.EventTime[k]));
        const EventAction action = events.action(i);
        if (action == EventAction::Nothing) {
            ++s.otherEvents;
            continue;
        }
        ChannelUse& use = channels[events.EventChannel[k]];
        use.channel = events.EventChannel[k];
        if (action == EventAction::NoteOff) {
            ++s.offEvents;
            ++use.offEvents;
            continue;
        }
        ++s.onEvents;
        ++use.onEvents;
        const int program = events.EventProgram[k];
        if (std::find(use.programs.begin(), use.programs.end(), program) == use.programs.end()) {
            use.programs.push_back(program);
        }
        widenRange(events.EventNote[k], use.lowNote, use.highNote);
        widenRange(events.EventNote[k], s.lowNote, s.highNote);
    }
    for (auto& [channel, use] : channels) s.channels.push_back(std::move(use));
    return s;
}

std::string NoteName(int note) {
    static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};
    // Note 60 gives index 0 and octave 60/12-1 = 4, so "C4"; 61 gives "C#4".
    return std::string(kNames[static_cast<size_t>(note % 12)]) + std::to_string(note / 12 - 1);
}

}  // namespace orvane
