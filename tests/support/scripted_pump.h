#pragma once

#include <functional>
#include <vector>

#include "platform/event_pump.h"
#include "tests/support/virtual_clock.h"

namespace orvane::test {

// An event pump over a timeline of events at given clock readings. Waiting
// moves the virtual clock to the next event or just past the deadline, so a
// whole performance runs deterministically and at once.
class ScriptedPump final : public EventPump {
  public:
    explicit ScriptedPump(VirtualClock& clock) : clock_(clock) {}

    // Runs `action` at the first yield or wait at which the clock reads `at` or later.
    void at(double time, std::function<void()> action);
    // Time that every yield takes (0 by default).
    void setYieldCost(double seconds) { yieldCost_ = seconds; }
    // A wait that would pass this reading throws, to end runaway loops.
    void setHorizon(double time) { horizon_ = time; }

    void yield() override;
    void waitUntil(double deadline) override;

    bool idle() const { return next_ >= events_.size(); }
    int waits() const { return waits_; }
    int yields() const { return yields_; }

  private:
    struct Event {
        double time;
        std::function<void()> action;
    };
    void deliverDue();

    VirtualClock& clock_;
    std::vector<Event> events_;
    size_t next_ = 0;
    double yieldCost_ = 0;
    // How far past a deadline a wait wakes.
    static constexpr double kWakeLateness = 1e-6;
    double horizon_ = 1e9;
    int waits_ = 0;
    int yields_ = 0;
};

}  // namespace orvane::test
