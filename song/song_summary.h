#pragma once

#include <string>
#include <vector>

#include "song/event_table.h"

namespace orvane {

// What one channel of a song plays.
struct ChannelUse {
    int channel = 0;
    std::vector<int> programs;  // of its ON events, in the order of first use
    int onEvents = 0;
    int offEvents = 0;
    int lowNote = -1;  // of its ON events; -1 when it has none
    int highNote = -1;
};

struct SongSummary {
    int events = 0;  // every event loaded, as the Player counts them
    int onEvents = 0;
    int offEvents = 0;
    int otherEvents = 0;  // of another kind: loaded, but they send nothing
    // The latest time of any event (times before the start count as 0): how
    // long the song plays.
    double duration = 0;
    // The time of the last line, which the Player shows as the song's total.
    double lastLineTime = 0;
    std::vector<ChannelUse> channels;  // those with ON or OFF events, by number
    int lowNote = -1;                  // of every ON event; -1 when there is none
    int highNote = -1;
};

SongSummary SummarizeSong(const EventTable& events);

// A MIDI note number as a name with its octave, middle C (60) being "C4".
std::string NoteName(int note);

}  // namespace orvane
