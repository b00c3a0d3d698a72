#pragma once

#include <vector>

#include "song/event_table.h"

namespace orvane {

// The events that send something, in table order, which is the order of
// their sounding times (EventTable::soundingTime).
std::vector<int> EventsInTimeOrder(const EventTable& events);

}  // namespace orvane
