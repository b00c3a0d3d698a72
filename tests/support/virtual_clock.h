#pragma once

#include "platform/clock.h"

namespace orvane::test {

// A clock that moves only when told to.
class VirtualClock final : public Clock {
  public:
    double now() const override { return now_; }
    void set(double t) { now_ = t; }
    void advance(double dt) { now_ += dt; }

  private:
    double now_ = 1000.0;
};

}  // namespace orvane::test
