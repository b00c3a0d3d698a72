#include "player/event_table.h"

namespace orvane {

EventTable::EventTable()
    : EventTime(kCapacity),
      EventKind(kCapacity),
      EventChannel(kCapacity),
      EventProgram(kCapacity),
      EventNote(kCapacity),
      EventVelocity(kCapacity) {}

void EventTable::append(float time, std::string kind, int channel, int program, int note,
                        int velocity) {
    const auto i = static_cast<size_t>(EventCount);
    EventTime[i] = time;
    EventKind[i] = std::move(kind);
    EventChannel[i] = channel;
    EventProgram[i] = program;
    EventNote[i] = note;
    EventVelocity[i] = velocity;
    ++EventCount;
}

float EventTable::total() const {
    return EventCount >= 1 ? EventTime[static_cast<size_t>(EventCount) - 1] : 0.0f;
}

}  // namespace orvane
