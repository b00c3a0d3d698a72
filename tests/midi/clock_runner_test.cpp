#include "midi/clock_runner.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// The clocks of `runner` up to `until`.
std::vector<double> ClocksUpTo(ClockRunner& runner, double until) {
    std::vector<double> clocks;
    for (; runner.running() && runner.next() <= until; runner.advance()) {
        clocks.push_back(runner.next());
    }
    return clocks;
}

// A run taking over from the one before, on time or handed over late: no
// clock repeated, none crowding the last one given, the new grid kept.
TEST(ClockRunner, ARunTakesOverWithoutRepeatingOrCrowdingAClock) {
    struct Case {
        const char* what;
        double origin, period;
        std::vector<double> expected;
    } cases[] = {
        {"on the last clock: it is not given again", 1.0, 0.25, {1.25, 1.5}},
        {"a little after the last clock", 1.02, 0.25, {1.27}},
        {"closer than half its period", 1.05, 0.2, {1.25, 1.45}},
        {"handed over late, from a past origin", 0.3, 0.2, {1.1, 1.3, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClockRunner runner;
        runner.begin(0.0, 0.5);
        ASSERT_EQ(ClocksUpTo(runner, 1.0), (std::vector<double>{0.0, 0.5, 1.0}));
        runner.begin(c.origin, c.period);
        const auto clocks = ClocksUpTo(runner, 1.5 + 1e-9);
        ASSERT_EQ(clocks.size(), c.expected.size());
        for (size_t i = 0; i < clocks.size(); ++i) EXPECT_NEAR(clocks[i], c.expected[i], 1e-12);
    }
}

// After a Start or Stop the count begins afresh: a new run's first clock
// comes at its origin, however close to the last clock before.
TEST(ClockRunner, AfterAnEndARunStartsAtItsOrigin) {
    ClockRunner runner;
    runner.begin(0.0, 0.1);
    ClocksUpTo(runner, 1.0);
    runner.end();
    EXPECT_FALSE(runner.running());
    runner.begin(1.01, 0.1);
    EXPECT_DOUBLE_EQ(runner.next(), 1.01);
    runner.begin(2.0, 0.0);  // no period: no clock
    EXPECT_FALSE(runner.running());
}

}  // namespace
}  // namespace orvane
