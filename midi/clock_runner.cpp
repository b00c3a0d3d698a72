/*
 * Places the clocks of consecutive runs: begin skips ahead in a new run's grid past the last clock
 * given, advance records each clock as it goes, and end forgets it.
 */
#include "midi/clock_runner.h"

#include <cmath>

namespace orvane {

void ClockRunner::begin(double origin, double period) {
    if (!(period > 0) || !std::isfinite(origin) || !std::isfinite(period)) {
        end();
        return;
    }
    origin_ = origin;
    period_ = period;
    running_ = true;
    index_ = 0;
    if (last_ == kNever) return;
    // With last 1.0, origin 0.9 and period 0.5, from is 1.25 and index 1, so the first clock falls
    // at 1.4.
    const double from = last_ + period / 2;
    if (from > origin) index_ = static_cast<long long>(std::ceil((from - origin) / period));
    // The quotient is rounded; settle the edge by the comparison itself.
    while (index_ > 0 && next() - period_ >= from) --index_;
    while (next() < from) ++index_;
}

void ClockRunner::end() {
    running_ = false;
    last_ = kNever;
}

void ClockRunner::advance() {
    last_ = next();
    ++index_;
}

}  // namespace orvane
