#pragma once

#include <vector>

#include "midi/short_message.h"
#include "player/event_table.h"

namespace orvane {

// The messages the Player sends for one event: "ON" a program change, then a
// note on; "OFF" a note on with velocity 0; any other kind nothing. The
// reader has checked every value, so each message is a valid one.
std::vector<ShortMessage> EventMessages(const EventTable& events, int index);

bool SendsSomething(const EventTable& events, int index);

// The events that send something, by their times: events of equal time keep
// the order of the file, as the Player sends them one after the other.
std::vector<int> EventsInTimeOrder(const EventTable& events);

// An event's time, where a time before the start counts as the start: the
// Player sends such an event at once.
double EventStart(const EventTable& events, int index);

}  // namespace orvane
