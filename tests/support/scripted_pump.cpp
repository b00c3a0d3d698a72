#include "tests/support/scripted_pump.h"

#include <algorithm>
#include <stdexcept>

namespace orvane::test {

void ScriptedPump::at(double time, std::function<void()> action) {
    // Keep the timeline sorted; equal times keep the order they were given in.
    auto pos = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), time,
                                [](double t, const Event& e) { return t < e.time; });
    events_.insert(pos, Event{time, std::move(action)});
}

void ScriptedPump::deliverDue() {
    while (next_ < events_.size() && events_[next_].time <= clock_.now()) {
        // Copy out first: the action may schedule more events.
        auto action = std::move(events_[next_].action);
        ++next_;
        action();
    }
}

void ScriptedPump::yield() {
    ++yields_;
    clock_.advance(yieldCost_);
    deliverDue();
}

void ScriptedPump::waitUntil(double deadline) {
    ++waits_;
    double wake = std::max(clock_.now(), deadline + kWakeLateness);
    if (next_ < events_.size()) wake = std::min(wake, std::max(clock_.now(), events_[next_].time));
    if (wake > horizon_) throw std::runtime_error("ScriptedPump: wait past the horizon");
    clock_.set(wake);
    deliverDue();
}

}  // namespace orvane::test
