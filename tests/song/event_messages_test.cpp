#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <vector>

#include "song/event_table.h"
#include "song/sounding_notes.h"

namespace orvane {
namespace {

// A message as its bytes, to compare and print.
struct Bytes {
    int status, data1, data2, size;
    bool operator==(const Bytes&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Bytes& b) {
        return os << std::hex << "{" << b.status << " " << b.data1 << " " << b.data2 << " /"
                  << b.size << "}" << std::dec;
    }
};

template <typename Messages>
std::vector<Bytes> bytesOf(const Messages& messages) {
    std::vector<Bytes> out;
    out.reserve(static_cast<size_t>(std::distance(messages.begin(), messages.end())));
    for (const ShortMessage& m : messages) out.push_back({m.status, m.data1, m.data2, m.size});
    return out;
}

ShortMessage message(int status, int data1, int data2) {
    ShortMessage m;
    m.status = static_cast<std::uint8_t>(status);
    m.data1 = static_cast<std::uint8_t>(data1);
    m.data2 = static_cast<std::uint8_t>(data2);
    m.size = 3;
    return m;
}

TEST(EventMessages, EachKindSendsItsMessages) {
    const struct {
        const char* kind;
        int channel, program, note, velocity;
        EventAction action;
        std::vector<Bytes> messages;
    } cases[] = {
        {"ON", 9, 1, 42, 100, EventAction::NoteOn, {{0xC9, 1, 0, 2}, {0x99, 42, 100, 3}}},
        {"ON", 0, 127, 0, 0, EventAction::NoteOn, {{0xC0, 127, 0, 2}, {0x90, 0, 0, 3}}},
        {"OFF", 15, 0, 127, 0, EventAction::NoteOff, {{0x9F, 127, 0, 3}}},
        // The kinds are matched case-sensitively; the others send nothing.
        {"on", 1, 2, 3, 4, EventAction::Nothing, {}},
        {"Off", 1, 0, 3, 0, EventAction::Nothing, {}},
        {"cue", 1, 0, 0, 0, EventAction::Nothing, {}},
        {"", 1, 0, 0, 0, EventAction::Nothing, {}},
        // Values the reader never lets through: the broken message is left
        // out rather than spilling into the status byte.
        {"ON", 16, 1, 60, 100, EventAction::NoteOn, {}},
        {"ON", 2, 128, 60, 100, EventAction::NoteOn, {{0x92, 60, 100, 3}}},
        {"ON", 2, 5, 60, 200, EventAction::NoteOn, {{0xC2, 5, 0, 2}}},
        {"OFF", 2, 0, -1, 0, EventAction::NoteOff, {}},
    };
    for (const auto& c : cases) {
        EventTable events;
        events.append(0.5f, c.kind, c.channel, c.program, c.note, c.velocity);
        const std::string label = std::string(c.kind) + " " + std::to_string(c.channel) + " " +
                                  std::to_string(c.program) + " " + std::to_string(c.note) + " " +
                                  std::to_string(c.velocity);
        EXPECT_EQ(events.action(0), c.action) << label;
        EXPECT_EQ(events.sendsSomething(0), c.action != EventAction::Nothing) << label;
        EXPECT_EQ(bytesOf(events.messages(0)), c.messages) << label;
    }
}

TEST(SoundingNotes, EndsTheNotesLeftOnByChannelThenNote) {
    SoundingNotes notes;
    for (const ShortMessage& m : {
             message(0x99, 42, 100), message(0x98, 64, 80), message(0x91, 70, 1),
             message(0x91, 60, 127), message(0x91, 60, 90),  // on twice: one note to end
             message(0x99, 42, 0),                           // ended by velocity 0
             message(0x94, 40, 100), message(0x84, 40, 64),  // ended by a note off
             message(0x83, 50, 64),                          // a note off for a note never on
             message(0xB5, 64, 127),                         // a controller is no note
             message(0x95, 200, 100),                        // no note number: ignored
         }) {
        notes.track(m);
    }
    EXPECT_EQ(bytesOf(notes.endAll()),
              (std::vector<Bytes>{{0x91, 60, 0, 3}, {0x91, 70, 0, 3}, {0x98, 64, 0, 3}}));
    // Ended: nothing is left to end.
    EXPECT_TRUE(notes.endAll().empty());

    notes.track(message(kNoteOn, 1, 1));
    notes.clear();
    EXPECT_TRUE(notes.endAll().empty());
}

}  // namespace
}  // namespace orvane
