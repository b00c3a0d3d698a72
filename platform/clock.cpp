/*
 * Reads CLOCK_MONOTONIC and returns it as seconds in a double.
 */
#include "platform/clock.h"

#include <time.h>

namespace orvane {

double SteadyClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace orvane
