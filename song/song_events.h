#pragma once

#include <vector>

#include "song/event_table.h"

namespace orvane {

// The events that send something, by their times: events of equal time keep
// the order of the file, as the Player sends them one after the other.
std::vector<int> EventsInTimeOrder(const EventTable& events);

// An event's time, where a time before the start counts as the start: the
// Player sends such an event at once.
double EventStart(const EventTable& events, int index);

}  // namespace orvane
