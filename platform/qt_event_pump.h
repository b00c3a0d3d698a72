#pragma once

#include <memory>

#include "platform/event_pump.h"

class QSocketNotifier;

namespace orvane {

// Qt's event loop as an EventPump. Waiting uses a timerfd on CLOCK_MONOTONIC
// (the SteadyClock's clock) watched by the event dispatcher; the last fraction
// of a millisecond before a deadline is polled, so a wait ends within
// microseconds of its deadline at a small cost in CPU.
// May only be used on the GUI thread.
class QtEventPump final : public EventPump {
  public:
    QtEventPump();
    ~QtEventPump() override;
    void yield() override;
    void waitUntil(double deadline) override;

  private:
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orvane
