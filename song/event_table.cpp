/*
 * Keeps a song's events as parallel columns, one entry per event in each, and turns each event
 * into the MIDI short messages it sends. append also keeps a running maximum of the times, which
 * soundingTime reads, so sounding times never fall in table order. messages asks action for the
 * kind and builds at most two messages in place through add, which drops any whose channel or data
 * byte is out of range.
 */
#include "song/event_table.h"

#include <algorithm>
#include <cassert>

namespace orvane {
namespace {

bool isDataByte(int value) {
    return value >= 0 && value < 128;
}

// Adds the message unless a value is out of range: packed into bytes, it
// would spill into the status byte or wrap around.
void add(EventMessages& out, int kind, int channel, int data1, int data2) {
    if (channel < 0 || channel > 15 || !isDataByte(data1) || !isDataByte(data2)) return;
    ShortMessage& m = out.messages[static_cast<size_t>(out.count++)];
    m.status = static_cast<std::uint8_t>(kind | channel);
    m.data1 = static_cast<std::uint8_t>(data1);
    m.data2 = static_cast<std::uint8_t>(data2);
    m.size = kind == kProgramChange ? 2 : 3;
}

}  // namespace

void EventTable::append(float time, std::string kind, int channel, int program, int note,
                        int velocity) {
    // A running maximum, floored at 0: times 1.0, 0.5, 2.0 sound at 1.0, 1.0, 2.0, and a first
    // time of -3.0 sounds at 0.
    soundingTime_.push_back(std::max(soundingTime_.empty() ? 0.0f : soundingTime_.back(), time));
    assert(!full());
    EventTime.push_back(time);
    EventKind.push_back(std::move(kind));
    EventChannel.push_back(channel);
    EventProgram.push_back(program);
    EventNote.push_back(note);
    EventVelocity.push_back(velocity);
    ++EventCount;
}

float EventTable::total() const {
    // The last row's time, not the largest one: times 5.0 then 2.0 give 2.0.
    return EventCount >= 1 ? EventTime[static_cast<size_t>(EventCount) - 1] : 0.0f;
}

EventAction EventTable::action(int index) const {
    const std::string& kind = EventKind[static_cast<size_t>(index)];
    if (kind == "ON") return EventAction::NoteOn;
    if (kind == "OFF") return EventAction::NoteOff;
    return EventAction::Nothing;
}

EventMessages EventTable::messages(int index) const {
    const auto i = static_cast<size_t>(index);
    EventMessages out;
    switch (action(index)) {
        case EventAction::NoteOn:
            add(out, kProgramChange, EventChannel[i], EventProgram[i], 0);
            add(out, kNoteOn, EventChannel[i], EventNote[i], EventVelocity[i]);
            break;
        case EventAction::NoteOff:
            add(out, kNoteOn, EventChannel[i], EventNote[i], 0);
            break;
        case EventAction::Nothing:
            break;
    }
    return out;
}

}  // namespace orvane
