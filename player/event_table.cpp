/*
 * Each append adds to every column, so all columns stay as long as EventCount.
 */
#include "player/event_table.h"

namespace orvane {

void EventTable::append(float time, std::string kind, int channel, int program, int note,
                        int velocity) {
    EventTime.push_back(time);
    EventKind.push_back(std::move(kind));
    EventChannel.push_back(channel);
    EventProgram.push_back(program);
    EventNote.push_back(note);
    EventVelocity.push_back(velocity);
    ++EventCount;
}

float EventTable::total() const {
    // This is the last appended time, not the largest: times 1.0, 3.0, 2.0 give 2.0.
    return EventCount >= 1 ? EventTime[static_cast<size_t>(EventCount) - 1] : 0.0f;
}

}  // namespace orvane
