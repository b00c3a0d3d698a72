// MIDI clock, Start and Stop, as the Composer hands them to its port and as
// the port then sends them.
#include "composer/midi_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "midi/clock_runner.h"
#include "midi/own_ports.h"
#include "tests/composer/composer_rig.h"

namespace orvane {
namespace {

using test::ComposerRig;

// One realtime message as the port sends it.
struct Realtime {
    std::uint8_t status;
    double due;
    size_t afterWords;  // how many words the MIDI output had got before it was handed over
};

// Records what the Composer hands over and makes the clocks of its runs the
// way the own ports do, clocks of a moment before its Start or Stop.
class ClockRecorder {
  public:
    explicit ClockRecorder(ComposerRig& rig) {
        rig.composer.onRealtime = {
            [this, &rig](std::uint8_t status, double due) {
                handed_.push_back({status, due, 0, rig.system.sent().size()});
            },
            [this, &rig](double origin, double period) {
                handed_.push_back({0, origin, period, rig.system.sent().size()});
            }};
    }

    std::vector<Realtime> sent() const {
        std::vector<Realtime> out;
        ClockRunner clocks;
        for (const Handed& h : handed_) {
            for (; clocks.running() && clocks.next() <= h.due; clocks.advance()) {
                out.push_back({kMidiClock, clocks.next(), h.afterWords});
            }
            if (h.status == 0) {
                clocks.begin(h.due, h.period);
                continue;
            }
            clocks.end();
            out.push_back({h.status, h.due, h.afterWords});
        }
        return out;
    }

    // The due times of the clocks after the last Start.
    std::vector<double> clockDues() const {
        std::vector<double> dues;
        for (const auto& r : sent()) {
            if (r.status == kMidiStart) dues.clear();
            if (r.status == kMidiClock) dues.push_back(r.due);
        }
        return dues;
    }

  private:
    struct Handed {
        std::uint8_t status;  // 0: a clock run
        double due;
        double period;
        size_t afterWords;
    };
    std::vector<Handed> handed_;
};

class MidiClockTest : public testing::Test {
  protected:
    ComposerRig rig{ORVANE_SOURCE_DATA_DIR};
    ClockRecorder recorder{rig};
};

TEST_F(MidiClockTest, StartTwentyFourClocksABeatAndStopAroundThePerformance) {
    rig.at(5.03, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    const auto sent = recorder.sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front().status, kMidiStart);
    EXPECT_EQ(sent.front().afterWords, 0u) << "Start before the first note";
    EXPECT_EQ(sent.front().due, rig.t0);
    EXPECT_EQ(sent.back().status, kMidiStop);
    EXPECT_EQ(sent.back().afterWords, rig.system.sent().size()) << "Stop after the last note";
    EXPECT_GE(sent.back().due, sent[sent.size() - 2].due);
    for (const auto& s : rig.system.sent()) EXPECT_LE(s.due, sent.back().due);

    const auto dues = recorder.clockDues();
    const double seconds = dues.back() - dues.front();
    EXPECT_NEAR((dues.size() - 1) / seconds, 48.0, 1.0) << "tempo 120: 48 clocks a second";
    for (size_t i = 1; i < dues.size(); ++i) {
        EXPECT_NEAR(dues[i] - dues[i - 1], 0.0625 / 3, 1e-6) << i;
    }
}

TEST_F(MidiClockTest, TheClockFollowsTheTempo) {
    rig.at(1.0, [this] { rig.composer.UpHeld = true; });
    rig.at(2.0, [this] { rig.composer.UpHeld = false; });
    rig.at(4.0, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    const int tempo = rig.composer.Tempo;
    ASSERT_GT(tempo, 180);
    const auto dues = recorder.clockDues();
    const double last = dues.back() - dues[dues.size() - 2];
    EXPECT_NEAR(last, 60.0 / tempo / 24, 1e-6);
    for (size_t i = 1; i < dues.size(); ++i) {
        EXPECT_GT(dues[i] - dues[i - 1], 60.0 / kMaxTempo / 24 / 2) << i;
    }
}

TEST_F(MidiClockTest, NothingWhileIdleAndOneStopPerPerformance) {
    rig.composer.KeyDown(kKeyF3);
    rig.composer.MouseDown(kLeftButton, 200, 150);
    EXPECT_TRUE(recorder.sent().empty());
    rig.at(0.5, [this] { rig.composer.KeyDown(kKeyF1); });  // starts anew: Start again
    rig.at(1.0, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    rig.composer.CloseRequest();
    int starts = 0, stops = 0;
    for (const auto& r : recorder.sent()) {
        starts += r.status == kMidiStart;
        stops += r.status == kMidiStop;
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 1);
}

TEST_F(MidiClockTest, ClosingDuringAPerformanceSendsStop) {
    rig.at(0.2, [&] { rig.composer.CloseRequest(); });
    rig.composer.KeyDown(kKeyF1);
    const auto sent = recorder.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().status, kMidiStop);
}

// A follower counts clocks to keep its place: a hold-up of the loop, which
// drops the steps that fell due meanwhile, must not drop their clocks, nor
// send them afterwards in a burst.
TEST_F(MidiClockTest, AHoldUpLeavesTheClockOnTheGridThreePerStep) {
    constexpr double kHoldAt = 1.0, kHoldFor = 3.0, kStopAt = 5.51;
    struct HoldUp {
        const char* what;
        int tempo;
        std::function<void(ComposerRig&)> arrange;
    } holdUps[] = {
        {"a modal help screen", 120,
         [](ComposerRig& r) {
             r.composer.onShowHelp = [&r] { r.clock.advance(kHoldFor); };
             r.at(kHoldAt, [&r] { r.composer.MouseDown(kLeftButton, 550, 300); });  // HELP
         }},
        {"a modal option dialog", 320,
         [](ComposerRig& r) {
             r.composer.onShowOption = [&r] { r.clock.advance(kHoldFor); };
             r.at(kHoldAt, [&r] { r.composer.MouseDown(kLeftButton, 550, 340); });  // OPTION
         }},
        {"a stalled event handler", 40,
         [](ComposerRig& r) { r.at(kHoldAt, [&r] { r.clock.advance(kHoldFor); }); }},
    };
    for (const auto& h : holdUps) {
        SCOPED_TRACE(testing::Message() << h.what << " at tempo " << h.tempo);
        ComposerRig r{ORVANE_SOURCE_DATA_DIR};
        ClockRecorder clocks{r};
        r.composer.Tempo = h.tempo;
        h.arrange(r);
        double stoppedAt = 0;
        r.at(kStopAt, [&] {
            stoppedAt = r.clock.now();
            r.composer.KeyDown(kKeyF3);
        });
        r.composer.StartFreeMode();

        const double stepLength = 60.0 / h.tempo / 8;
        const double period = stepLength / 3;
        // Steps 0 and 1 both fall due at the start; step k > 0 at t0 + (k - 1) steps.
        const auto stepsPassed =
            static_cast<size_t>(std::floor((stoppedAt - r.t0) / stepLength)) + 1;
        const auto dues = clocks.clockDues();
        EXPECT_EQ(dues.size(), 3 * stepsPassed);
        for (size_t i = 0; i < dues.size(); ++i) {
            EXPECT_NEAR(dues[i], r.t0 + static_cast<double>(i) * period, 1e-6) << "clock " << i;
        }
        for (size_t i = 1; i < dues.size(); ++i) {
            EXPECT_GE(dues[i] - dues[i - 1], period / 2) << "clock " << i;
        }
    }
}

// F1 while a performance runs starts it anew: the follower starts counting
// at the new Start, and nothing of the run before may come after it.
TEST_F(MidiClockTest, AStartDuringAPerformanceEndsTheRunBeforeIt) {
    double restartedAt = 0;
    rig.at(1.01, [this, &restartedAt] {
        restartedAt = rig.clock.now();
        rig.composer.KeyDown(kKeyF1);
    });
    rig.at(2.0, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    const auto sent = recorder.sent();
    size_t second = 0;  // the second Start
    for (size_t i = 1; i < sent.size(); ++i) {
        if (sent[i].status == kMidiStart) second = i;
    }
    ASSERT_GT(second, 0u);
    EXPECT_EQ(sent[second].due, restartedAt);
    for (size_t i = 0; i < second; ++i) EXPECT_LE(sent[i].due, sent[second].due) << i;
    const auto dues = recorder.clockDues();
    ASSERT_GT(dues.size(), 3u);
    for (size_t i = 0; i < dues.size(); ++i) {
        EXPECT_NEAR(dues[i], restartedAt + static_cast<double>(i) * 0.0625 / 3, 1e-6) << i;
    }
}

// Through an intro, a fill-in and an ending the clock runs on as through the
// pattern, and Stop goes with the last clock of the ending's last step, handed
// over ahead of it: three clocks for each step of the grid that sounded.
TEST_F(MidiClockTest, TheClockRunsOnThroughTheSectionsAndStopsAfterTheEnding) {
    constexpr int kBar = 32;
    constexpr double kStep = 0.0625;
    const auto during = [](int n) { return (n - 1) * kStep + kStep / 2; };
    const Patterns& p = rig.composer.patterns;
    const int intro = p.SectionSteps(Section::Intro, 0);
    const int ending = p.SectionSteps(Section::Ending, 0);
    ASSERT_GT(intro, 0);
    ASSERT_GT(ending, 0);
    rig.composer.KeyDown(kKeyF6);
    rig.at(during(intro + kBar + 12), [this] { rig.composer.KeyDown(kKeyF4); });
    size_t wordsAtF5 = 0;
    rig.at(during(intro + 2 * kBar + 3), [this, &wordsAtF5] {
        rig.composer.KeyDown(kKeyF5);
        wordsAtF5 = rig.system.sent().size();
    });
    rig.composer.KeyDown(kKeyF1);
    ASSERT_FALSE(rig.composer.Playing) << "ended by itself";

    // Steps 0 and 1 share the first slot of the grid; the last step played is
    // the ending's last.
    const int lastStep = intro + 3 * kBar + ending - 1;
    const double period = kStep / 3;
    const auto dues = recorder.clockDues();
    ASSERT_EQ(dues.size(), static_cast<size_t>(3 * lastStep));
    for (size_t i = 0; i < dues.size(); ++i) {
        EXPECT_NEAR(dues[i], rig.t0 + static_cast<double>(i) * period, 1e-6) << "clock " << i;
    }
    const auto sent = recorder.sent();
    EXPECT_EQ(sent.back().status, kMidiStop);
    EXPECT_NEAR(sent.back().due, rig.t0 + (lastStep - 1) * kStep + 2 * period, 1e-9);
    EXPECT_GT(sent.back().afterWords, wordsAtF5);
    EXPECT_LT(sent.back().afterWords, rig.system.sent().size()) << "handed over ahead of the end";
    int stops = 0;
    for (const auto& r : sent) stops += r.status == kMidiStop;
    EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace orvane
