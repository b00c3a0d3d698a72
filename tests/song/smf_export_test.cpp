// The notes of a song's Standard MIDI File, read back track by track.
#include "song/smf_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "song/event_table.h"

namespace orvane {
namespace {

// One song line as EventTable::append takes it: a time in seconds, a kind string and the four
// numbers, which tableOf passes on in that order.
struct Line {
    float time;
    const char* kind;
    int channel, program, note, velocity;
};

Line on(float time, int channel, int program, int note, int velocity) {
    return {time, "ON", channel, program, note, velocity};
}
// A note off carries program 0 and velocity 0, the values every OFF line in these tests uses.
Line off(float time, int channel, int note) {
    return {time, "OFF", channel, 0, note, 0};
}

// Lines are appended in the order given, so the order of a case's vector is also the order of its
// same-time messages in the expected ticks.
EventTable tableOf(const std::vector<Line>& lines) {
    EventTable events;
    for (const Line& l : lines) {
        events.append(l.time, l.kind, l.channel, l.program, l.note, l.velocity);
    }
    return events;
}

// Reads the file as this exporter writes it (no running status): the name of
// each track after the tempo track, with its channel messages as
// "tick pc PROGRAM", "tick on NOTE VELOCITY" and "tick off NOTE" (a note on
// at velocity 0), one after the other.
class SmfReader {
  public:
    explicit SmfReader(std::string file) : file_(std::move(file)) {}

    // Returns each track's messages keyed by its track name. A later track with the same name
    // would replace an earlier one in the map.
    std::map<std::string, std::string> tracks() {
        std::map<std::string, std::string> out;
        // Skips the 14-byte header chunk: "MThd", its 4-byte length and its 6 bytes of data.
        at_ = 14;
        for (int track = 0; at_ < file_.size(); ++track) {
            EXPECT_EQ(file_.substr(at_, 4), "MTrk");
            // A chunk ends at its start, plus the 8 bytes of tag and length, plus the length read
            // here.
            const size_t end = at_ + 8 + fixed(at_ + 4, 4);
            at_ += 8;
            std::string name;
            std::string messages;
            std::int64_t tick = 0;
            while (at_ < end) {
                // Delta times are summed into an absolute tick, so messages at the same moment
                // print the same tick: 96 followed by a delta of 0 stays 96.
                tick += variable();
                const int status = byte();
                // Meta events are passed over using their length, and only the track name (type
                // 0x03) is kept.
                if (status == 0xFF) {
                    const int type = byte();
                    const size_t length = variable();
                    const std::string data = file_.substr(at_, length);
                    at_ += length;
                    if (type == 0x03) name = data;
                    continue;
                }
                const int data1 = byte();
                std::string text = std::to_string(tick) + " ";
                // A program change has one data byte. Any other status is read with two, as a note
                // on, where velocity 0 stands for a note off.
                if ((status & 0xF0) == 0xC0) {
                    text += "pc " + std::to_string(data1);
                } else {
                    const int data2 = byte();
                    EXPECT_EQ(status & 0xF0, 0x90) << "only note ons are written";
                    text += data2 > 0 ? "on " + std::to_string(data1) + " " + std::to_string(data2)
                                      : "off " + std::to_string(data1);
                }
                messages += (messages.empty() ? "" : " | ") + text;
            }
            // Track 0 is the tempo track and holds no channel messages, so it is left out of the
            // map.
            if (track > 0) out[name] = messages;
        }
        return out;
    }

  private:
    // at() throws std::out_of_range past the end, so a short file fails the test rather than
    // reading beyond the string.
    int byte() { return static_cast<unsigned char>(file_.at(at_++)); }
    size_t fixed(size_t at, size_t bytes) const {
        size_t value = 0;
        for (size_t i = 0; i < bytes; ++i) {
            // Big-endian: the bytes 00 00 01 02 give 258.
            value = value << 8 | static_cast<unsigned char>(file_.at(at + i));
        }
        return value;
    }
    // Reads a variable-length quantity of seven bits per byte, going on while the high bit is set:
    // 0x87 0x40 gives 7 << 7 | 0x40 = 960, one second.
    size_t variable() {
        size_t value = 0;
        int b = 0;
        do {
            b = byte();
            value = value << 7 | static_cast<size_t>(b & 0x7F);
        } while (b & 0x80);
        return value;
    }

    std::string file_;
    // Read position, moved forward by byte() and variable(). tracks() resets it to the first track
    // chunk.
    size_t at_ = 0;
};

// 960 ticks a second: 0.1 s is tick 96.
TEST(SmfExport, EndsEveryNoteItStartsAndNoOther) {
    const struct {
        const char* name;
        std::vector<Line> song;
        std::map<std::string, std::string> tracks;
    } cases[] = {
        {"a take begins with the note offs of notes struck before it",
         {off(0.0f, 8, 60), off(0.0f, 9, 42), on(0.1f, 8, 94, 64, 80), off(0.2f, 8, 64),
          off(0.2f, 8, 64)},
         {{"Channel 8", "96 pc 94 | 96 on 64 80 | 192 off 64"}}},
        {"notes left on end at the last line's time, by channel then note",
         {on(0.0f, 3, 1, 62, 90),
          on(0.0f, 3, 1, 60, 90),
          on(0.5f, 2, 5, 50, 70),
          {1.0f, "cue", 1, 0, 0, 0}},
         {{"Channel 2", "480 pc 5 | 480 on 50 70 | 960 off 50"},
          {"Channel 3", "0 pc 1 | 0 on 62 90 | 0 pc 1 | 0 on 60 90 | 960 off 60 | 960 off 62"}}},
        {"a note struck twice and ended once is ended once more; one struck last ends with it",
         {on(0.0f, 9, 1, 42, 100), on(0.25f, 9, 1, 42, 100), off(0.5f, 9, 42),
          on(0.75f, 1, 81, 60, 127)},
         {{"Channel 1", "720 pc 81 | 720 on 60 127 | 720 off 60"},
          {"Channel 9",
           "0 pc 1 | 0 on 42 100 | 240 pc 1 | 240 on 42 100 | 480 off 42 | 720 off 42"}}},
        {"a voice strikes the note that the next voice then ends",
         {on(0.0f, 8, 94, 60, 80), on(0.0f, 8, 94, 64, 80), off(1.0f, 8, 60),
          on(1.0f, 8, 94, 64, 80), off(1.0f, 8, 64), on(1.0f, 8, 94, 67, 80), off(2.0f, 8, 64),
          off(2.0f, 8, 67)},
         {{"Channel 8",
           "0 pc 94 | 0 on 60 80 | 0 pc 94 | 0 on 64 80 | 960 off 60 | 960 pc 94 | 960 on 64 80 | "
           "960 off 64 | 960 pc 94 | 960 on 67 80 | 1920 off 64 | 1920 off 67"}}},
        {"the same chord change with the group's note offs first",
         {on(0.0f, 8, 94, 60, 80), on(0.0f, 8, 94, 64, 80), off(1.0f, 8, 60), off(1.0f, 8, 64),
          on(1.0f, 8, 94, 64, 80), on(1.0f, 8, 94, 67, 80), off(2.0f, 8, 64)},
         {{"Channel 8",
           "0 pc 94 | 0 on 60 80 | 0 pc 94 | 0 on 64 80 | 960 off 60 | 960 off 64 | 960 pc 94 | "
           "960 on 64 80 | 960 pc 94 | 960 on 67 80 | 1920 off 64 | 1920 off 67"}}},
        {"an ON at velocity 0 of a note not sounding keeps only its program change",
         {on(0.5f, 4, 10, 60, 0)},
         {{"Channel 4", "480 pc 10"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's lines are exported, read back and compared track by track, and the trace
        // names the case that fails.
        EXPECT_EQ(SmfReader(SongToSmf(tableOf(c.song), "song")).tracks(), c.tracks);
    }
}

}  // namespace
}  // namespace orvane
