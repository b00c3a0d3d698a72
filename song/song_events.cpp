#include "song/song_events.h"

#include <algorithm>

namespace orvane {

std::vector<int> EventsInTimeOrder(const EventTable& events) {
    std::vector<int> order;
    for (int i = 0; i < events.EventCount; ++i) {
        if (events.sendsSomething(i)) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return EventStart(events, a) < EventStart(events, b); });
    return order;
}

double EventStart(const EventTable& events, int index) {
    return std::max(0.0, static_cast<double>(events.EventTime[static_cast<size_t>(index)]));
}

}  // namespace orvane
