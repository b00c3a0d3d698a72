/*
 * Lists the events that send messages, in table order; no sort is needed, as sounding times never
 * fall.
 */
#include "song/song_events.h"

namespace orvane {

std::vector<int> EventsInTimeOrder(const EventTable& events) {
    std::vector<int> order;
    for (int i = 0; i < events.EventCount; ++i) {
        if (events.sendsSomething(i)) order.push_back(i);
    }
    return order;
}

}  // namespace orvane
