#include "song/smf_export.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "song/song_events.h"
#include "song/struck_notes.h"

namespace orvane {
namespace {

// The largest delta time a variable-length quantity holds (four bytes).
constexpr std::int64_t kLongestDelta = 0x0FFFFFFF;

void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void putVariableLength(std::string& out, std::uint32_t value) {
    char bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out += static_cast<char>(bytes[--n] | 0x80);
    out += bytes[0];
}

void putMeta(std::string& out, int type, std::string_view data) {
    out += '\xFF';
    out += static_cast<char>(type);
    putVariableLength(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

// The body of one track, written event by event at rising ticks.
class TrackWriter {
  public:
    // Moves to `tick`. A gap longer than a delta time can hold (about three
    // days at this tempo) is bridged by empty text events.
    void at(std::int64_t tick) {
        std::int64_t delta = tick - tick_;
        while (delta > kLongestDelta) {
            putVariableLength(body_, static_cast<std::uint32_t>(kLongestDelta));
            putMeta(body_, 0x01, {});
            delta -= kLongestDelta;
        }
        putVariableLength(body_, static_cast<std::uint32_t>(delta));
        tick_ = tick;
    }
    void meta(int type, std::string_view data) { putMeta(body_, type, data); }
    void message(const ShortMessage& m) {
        body_ += static_cast<char>(m.status);
        body_ += static_cast<char>(m.data1);
        if (m.size == 3) body_ += static_cast<char>(m.data2);
    }
    void appendTo(std::string& file) {
        at(tick_);
        meta(0x2F, {});  // end of track
        file += "MTrk";
        putBigEndian(file, static_cast<std::uint32_t>(body_.size()), 4);
        file += body_;
    }

  private:
    std::string body_;
    std::int64_t tick_ = 0;
};

std::string tempoTrack(std::string_view title) {
    TrackWriter track;
    track.at(0);
    track.meta(0x03, title);
    std::string tempo;
    putBigEndian(tempo, kMicrosecondsPerQuarter, 3);
    track.at(0);
    track.meta(0x51, tempo);
    track.at(0);
    track.meta(0x58, std::string_view("\x04\x02\x18\x08", 4));  // 4/4
    std::string out;
    track.appendTo(out);
    return out;
}

// The nearest tick to a sounding time (EventTable::soundingTime).
std::int64_t eventTick(double seconds) {
    return std::llround(seconds * kTicksPerSecond);
}

}  // namespace

std::string SongToSmf(const EventTable& events, std::string_view title) {
    std::map<int, TrackWriter> tracks;  // by channel
    const auto at = [&tracks](int channel, std::int64_t tick) -> TrackWriter& {
        auto [it, added] = tracks.try_emplace(channel);
        TrackWriter& track = it->second;
        if (added) {
            track.at(0);
            track.meta(0x03, "Channel " + std::to_string(channel));
        }
        track.at(tick);
        return track;
    };
    StruckNotes struck;
    for (const int i : EventsInTimeOrder(events)) {
        const std::int64_t tick = eventTick(events.soundingTime(i));
        for (const ShortMessage& m : events.messages(i)) {
            // A note off that ends no strike is left out: a take begins with
            // the note offs of notes struck before it.
            if (struck.track(m)) at(m.channel(), tick).message(m);
        }
    }
    // The song ends with its last line, where the Player's playback ends too.
    if (events.EventCount > 0) {
        const std::int64_t end = eventTick(events.soundingTime(events.EventCount - 1));
        for (const ShortMessage& off : struck.endAll()) at(off.channel(), end).message(off);
    }
    std::string file = "MThd";
    putBigEndian(file, 6, 4);
    putBigEndian(file, 1, 2);  // format 1: tracks that play together
    putBigEndian(file, static_cast<std::uint32_t>(tracks.size() + 1), 2);
    putBigEndian(file, kTicksPerQuarter, 2);
    file += tempoTrack(title);
    for (auto& [channel, track] : tracks) track.appendTo(file);
    return file;
}

}  // namespace orvane
