#pragma once

namespace orvane {

// Seconds as a double from a monotonic clock. Every deadline of the program's
// loops is a reading of this clock, so it must never jump or wrap.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// CLOCK_MONOTONIC, the clock that the event pump's timer waits on as well.
class SteadyClock final : public Clock {
  public:
    double now() const override;
};

}  // namespace orvane
