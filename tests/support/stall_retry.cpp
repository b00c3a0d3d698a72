/*
 * Measures how long this process could not run. A background thread sleeps 1 ms at a time and
 * keeps the largest overshoot in microseconds; longest() reports it in milliseconds and stall()
 * weighs it against a threshold.
 */
#include "tests/support/stall_retry.h"

#include <algorithm>

namespace orvane::test {

StallWatch::StallWatch() {
    thread_ = std::thread([this] {
        using Clock = std::chrono::steady_clock;
        constexpr auto kStep = std::chrono::milliseconds(1);
        while (running_.load()) {
            const auto before = Clock::now();
            std::this_thread::sleep_for(kStep);
            const auto over = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                                                    before - kStep);
            // Raises the maximum without a lock; a failed compare-exchange reloads `longest`, and
            // the loop stops once the stored value is no smaller.
            long longest = longestUs_.load();
            while (over.count() > longest &&
                   !longestUs_.compare_exchange_weak(longest, over.count())) {
            }
        }
    });
}

StallWatch::~StallWatch() {
    running_ = false;
    thread_.join();
}

std::chrono::milliseconds StallWatch::longest() const {
    // Truncates: an overshoot of 15 999 µs reads as 15 ms, which the default 15 ms threshold does
    // not count as a stall.
    return std::chrono::milliseconds(longestUs_.load() / 1000);
}

void StallWatch::restart() {
    longestUs_ = 0;
}

Stall StallWatch::stall(std::chrono::milliseconds threshold) const {
    return StallIf(longest() > threshold,
                   "this process stood still for " + std::to_string(longest().count()) + " ms");
}

}  // namespace orvane::test
