#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <ostream>

#include "composer/composer.h"
#include "composer/patterns.h"
#include "tests/composer/composer_rig.h"
#include "tests/composer/pattern_folder.h"
#include "tests/support/files.h"

namespace orvane {
namespace {

using test::ComposerRig;
using test::EveryStep;

constexpr int kHiHat = 42;
constexpr double kTick = 1e-6;  // how late the scripted pump wakes after a deadline

using test::ReadFile;

// A hi-hat on every step, so that every step shows in the MIDI output, and a
// chord group A voice playing the root of the chord in force on every step.
std::string StepMarkerPatterns(test::PatternFolder& folder) {
    folder.write("d0.txt", {EveryStep('!')});
    folder.write("a0.txt", {EveryStep('0')});
    return folder.path();
}

// F3 at `dt` seconds after the start.
void stopAt(ComposerRig& r, double dt) {
    r.at(dt, [&r] { r.composer.KeyDown(kKeyF3); });
}

class PerformanceTest : public testing::Test {
  protected:
    std::vector<double> hiHatDues(const ComposerRig& r) const {
        std::vector<double> dues;
        for (const auto& s : r.noteOns(9, kHiHat)) dues.push_back(s.due);
        return dues;
    }
    test::PatternFolder folder;
    const std::string patterns = StepMarkerPatterns(folder);
};

TEST_F(PerformanceTest, StepsFallDueAtFixedLengthsFromTheStart) {
    struct Case {
        int tempo;
        double stepLength;
    } cases[] = {{120, 0.0625}, {40, 0.1875}, {320, 0.0234375}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        ComposerRig rig{patterns};
        rig.composer.Tempo = c.tempo;
        stopAt(rig, 1.0);
        rig.composer.KeyDown(kKeyF1);

        const auto steps = rig.noteOns(9, kHiHat);
        ASSERT_GE(steps.size(), static_cast<size_t>(1.0 / c.stepLength));
        // Step 0 at the start; step 1 due at the start reading too; then one
        // step length apart. Every message carries its step's deadline.
        EXPECT_EQ(steps[0].due, rig.t0);
        EXPECT_EQ(steps[0].at, rig.t0);
        for (size_t k = 1; k < steps.size(); ++k) {
            const double due = rig.t0 + static_cast<double>(k - 1) * c.stepLength;
            EXPECT_DOUBLE_EQ(steps[k].due, due) << "step " << k;
            EXPECT_GT(steps[k].at, steps[k].due) << "step " << k;
            EXPECT_LE(steps[k].at - steps[k].due, 2 * kTick) << "step " << k;
        }
        EXPECT_FALSE(rig.composer.loopRunning());
        EXPECT_FALSE(rig.composer.Playing);
    }
}

TEST_F(PerformanceTest, AStepDueWhileAFrameWouldBeDrawnIsPlayedBeforeTheDrawing) {
    // At tempo 320 step 4 falls due 0.3 ms after the frame at 0.07 s.
    ComposerRig rig{patterns};
    rig.composer.Tempo = 320;
    const double step4 = rig.t0 + 3 * 60.0 / 320 / 8;
    int framesJustBeforeAStep = 0, framesAtStep4 = 0;
    rig.composer.onDraw = [&] {
        const double ahead = rig.composer.nextStepTime() - rig.clock.now();
        if (ahead >= 0 && ahead <= 0.001) ++framesJustBeforeAStep;
        framesAtStep4 += std::abs(rig.clock.now() - step4) <= 0.001;
    };
    stopAt(rig, 1.0);
    rig.composer.KeyDown(kKeyF1);
    EXPECT_GE(framesAtStep4, 1) << "the frame that meets the step was drawn";
    EXPECT_EQ(framesJustBeforeAStep, 0);
    for (const auto& s : rig.noteOns(9, kHiHat)) EXPECT_LE(s.at - s.due, 2 * kTick);
}

TEST_F(PerformanceTest, AStepFallingDueDuringAYieldIsPlayedBeforeTheDrawing) {
    // The loop wakes for the frame at 0.07 s, and handling the events that
    // are waiting takes long enough to pass step 4 (0.0703 s).
    ComposerRig rig{patterns};
    rig.composer.Tempo = 320;
    rig.pump.setYieldCost(0.0005);
    const double step4 = rig.t0 + 3 * 60.0 / 320 / 8;
    int framesBehindAStep = 0, framesAtStep4 = 0;
    rig.composer.onDraw = [&] {
        const bool stepWaiting = rig.clock.now() > rig.composer.nextStepTime();
        framesBehindAStep += rig.composer.loopRunning() && stepWaiting;
        framesAtStep4 += std::abs(rig.clock.now() - step4) <= 0.001;
    };
    stopAt(rig, 0.2);
    rig.composer.KeyDown(kKeyF1);
    EXPECT_GE(framesAtStep4, 1) << "the frame that meets the step was drawn";
    EXPECT_EQ(framesBehindAStep, 0);
}

TEST_F(PerformanceTest, AStopWhileWaitingForAStepBeforeTheFrameEndsWithoutDrawing) {
    // The frame at 0.07 s waits for step 4 (0.0703 s); the stop comes in between.
    const std::pair<const char*, void (Composer::*)()> cases[] = {
        {"stop", &Composer::StopPerformance},
        {"close", &Composer::CloseRequest},
    };
    for (const auto& [what, action] : cases) {
        SCOPED_TRACE(what);
        ComposerRig rig{patterns};
        rig.composer.Tempo = 320;
        bool stopped = false;
        int drawsAfterTheStop = 0;
        rig.composer.onDraw = [&] { drawsAfterTheStop += stopped; };
        rig.at(0.0701, [&, action = action] {
            stopped = true;
            (rig.composer.*action)();
        });
        rig.composer.KeyDown(kKeyF1);
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(rig.composer.loopRunning());
        EXPECT_EQ(drawsAfterTheStop, 0);
    }
}

// ---- Falling behind ----------------------------------------------------------

// The lateness beyond which a step is dropped rather than played late.
constexpr double kLateStepBound = 0.020;
constexpr int kSnare = 38;

// The hi-hat and a chord group A root on every step, as above, and a snare on
// step 0 of the cycle only, so that the pattern's position shows in the output.
class HoldUpTest : public testing::Test {
  protected:
    HoldUpTest() {
        folder.write("d0.txt", {EveryStep('!'), "!"});
        folder.write("a0.txt", {EveryStep('0')});
    }
    // The number of the step due at `due` (step 1 is due at the start reading),
    // or -1 when `due` is off the grid of `stepLength`.
    static int stepNumber(const ComposerRig& r, double due, double stepLength) {
        const double k = (due - r.t0) / stepLength + 1;
        const double whole = std::round(k);
        return std::abs(k - whole) < 1e-9 ? static_cast<int>(whole) : -1;
    }
    // The most note-ons of `sends` sent within any `span` seconds from one of
    // them on, among the sends between `from` and `to` (clock readings).
    static int densest(const std::vector<CaptureMidiSystem::Sent>& sends, double span, double from,
                       double to) {
        int most = 0;
        for (const auto& first : sends) {
            if (first.at < from || first.at >= to) continue;
            int n = 0;
            for (const auto& s : sends) n += s.at >= first.at && s.at < first.at + span;
            most = std::max(most, n);
        }
        return most;
    }
    test::PatternFolder folder;
};

// A hold-up of 4 s that starts 0.1 s into the performance: a modal help
// screen, an event handler, a frame.
struct HoldUp {
    const char* what;
    int tempo;
    std::function<void(ComposerRig&, bool& slowFrame)> arrange;
};
constexpr double kHoldAt = 0.1;
constexpr double kHoldFor = 4.0;

void PrintTo(const HoldUp& h, std::ostream* os) {
    *os << h.what << " at tempo " << h.tempo;
}

const HoldUp kHoldUps[] = {
    {"a modal help screen", 120,
     [](ComposerRig& r, bool&) {
         r.composer.onShowHelp = [&r] { r.clock.advance(kHoldFor); };
         r.at(kHoldAt, [&r] { r.composer.MouseDown(kLeftButton, 550, 300); });  // HELP
     }},
    {"a modal option dialog", 320,
     [](ComposerRig& r, bool&) {
         r.composer.onShowOption = [&r] { r.clock.advance(kHoldFor); };
         r.at(kHoldAt, [&r] { r.composer.MouseDown(kLeftButton, 550, 340); });  // OPTION
     }},
    {"a stalled event handler", 120,
     [](ComposerRig& r, bool&) { r.at(kHoldAt, [&r] { r.clock.advance(kHoldFor); }); }},
    {"a stalled frame", 320, [](ComposerRig&, bool& slowFrame) { slowFrame = true; }},
};

TEST_F(HoldUpTest, AfterAHoldUpTheMissedStepsAreDroppedAndThePatternStaysInPhase) {
    for (const auto& h : kHoldUps) {
        SCOPED_TRACE(testing::PrintToString(h));
        ComposerRig rig{folder.path()};
        Composer& composer = rig.composer;
        composer.Tempo = h.tempo;
        const double stepLength = 60.0 / h.tempo / 8;
        double heldFrom = 0, heldTo = 0;  // clock readings
        // Given first, so that they run before the hold-up and right after it.
        rig.at(kHoldAt, [&] { heldFrom = rig.clock.now(); });
        rig.at(kHoldAt + kHoldFor, [&] { heldTo = rig.clock.now(); });
        bool slowFrame = false;
        h.arrange(rig, slowFrame);
        int framesOutOfPhase = 0, frames = 0;
        composer.onDraw = [&] {
            // The step counter counts the deadlines that have passed.
            const double now = rig.clock.now();
            const int passed = static_cast<int>(std::floor((now - rig.t0) / stepLength)) + 1;
            ++frames;
            if (composer.Step != passed % 32) ++framesOutOfPhase;
            if (slowFrame && now > rig.t0 + kHoldAt) {
                slowFrame = false;
                heldFrom = now;
                rig.clock.advance(kHoldFor);
                heldTo = rig.clock.now();
            }
        };
        // The counts as STOP finds them: a step that falls due between STOP and
        // the loop's end reaches no port.
        long playedAtStop = -1, droppedAtStop = -1;
        rig.at(kHoldAt + kHoldFor + 1.0, [&] {
            playedAtStop = composer.stepsPlayed();
            droppedAtStop = composer.stepsDropped();
            composer.KeyDown(kKeyF3);
        });
        composer.StartFreeMode();
        ASSERT_GT(heldTo, heldFrom + kHoldFor - 0.01);

        EXPECT_EQ(framesOutOfPhase, 0) << "of " << frames << " frames";
        const auto hiHats = rig.noteOns(9, kHiHat);
        const auto snares = rig.noteOns(9, kSnare);
        const auto roots = rig.noteOns(8);
        ASSERT_EQ(roots.size(), hiHats.size());
        int lastStep = 0, lateSteps = 0, missingSteps = 0;
        for (size_t i = 1; i < hiHats.size(); ++i) {
            const auto& s = hiHats[i];
            const int k = stepNumber(rig, s.due, stepLength);
            ASSERT_GT(k, 0) << "step " << i << " is off the grid: " << s.due - rig.t0;
            // Each step played at most once and in order; a step is missing only
            // where its deadline fell inside the hold-up.
            EXPECT_GT(k, lastStep);
            for (int missing = lastStep + 1; missing < k; ++missing) {
                ++missingSteps;
                const double due = rig.t0 + (missing - 1) * stepLength;
                EXPECT_TRUE(due >= heldFrom && due < heldTo - kLateStepBound)
                    << "step " << missing << " due at " << due - rig.t0 << " is missing";
            }
            lastStep = k;
            EXPECT_LE(s.at - s.due, kLateStepBound) << "step " << k;
            lateSteps += s.at - s.due > 2 * kTick;
            // The pattern goes on from where the time has taken it: the chord
            // voice's velocity and the snare follow the step's place in the cycle.
            EXPECT_EQ(UnpackShortMessage(roots[i].word)->data2, StepVelocity(k % 32)) << k;
        }
        EXPECT_LE(lateSteps, 1);
        // The Composer's own counts: every step of the grid up to the last one
        // played, step 0 aside, once, as played or as dropped.
        EXPECT_EQ(playedAtStop, static_cast<long>(hiHats.size()) - 1);
        EXPECT_EQ(droppedAtStop, missingSteps);
        EXPECT_GT(missingSteps, 50);
        // Step 0 at the start, then each step 0 of the cycle that was played.
        size_t cycleStarts = 1;
        for (size_t i = 1; i < hiHats.size(); ++i) {
            cycleStarts += stepNumber(rig, hiHats[i].due, stepLength) % 32 == 0;
        }
        EXPECT_EQ(snares.size(), cycleStarts) << "a snare at each step 0 played";
        for (size_t i = 1; i < snares.size(); ++i) {
            EXPECT_EQ(stepNumber(rig, snares[i].due, stepLength) % 32, 0) << snares[i].due - rig.t0;
        }
        // No burst: after the hold-up no 50 ms hold more steps than before it
        // (leaving out step 0 and step 1, which are both played at the start).
        const int before = densest(hiHats, 0.05, rig.t0 + 0.001, heldFrom);
        const int after = densest(hiHats, 0.05, heldTo, heldTo + 1.0);
        EXPECT_GE(before, 1);
        EXPECT_LE(after, before);
        EXPECT_GT(hiHats.back().due, heldTo + 0.9) << "the performance went on";
    }
}

TEST_F(HoldUpTest, AStepLateByNoMoreThanTheBoundIsStillPlayedALaterOneDropped) {
    // At tempo 120 step 3 falls due at 0.125 s; an event handler that starts
    // at 0.1 s holds the loop until step 3 is `late` behind.
    struct Case {
        double late;
        bool played;
    } cases[] = {{0.001, true},
                 {0.015, true},
                 {kLateStepBound - 1e-6, true},
                 {kLateStepBound + 1e-6, false},
                 {0.06, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late);
        ComposerRig rig{folder.path()};
        rig.at(0.1, [&] { rig.clock.advance(0.025 + c.late); });
        stopAt(rig, 0.49);
        rig.composer.StartFreeMode();

        // Step 0 at the start, then steps 1, 2, 3... by their deadlines.
        std::vector<int> steps;
        std::vector<double> lateness;
        for (const auto& s : rig.noteOns(9, kHiHat)) {
            steps.push_back(stepNumber(rig, s.due, 0.0625));
            lateness.push_back(s.at - s.due);
        }
        ASSERT_GE(steps.size(), 6u);
        EXPECT_EQ(steps[3], c.played ? 3 : 4);
        if (c.played) {
            EXPECT_NEAR(lateness[3], c.late, 1e-9) << "played late";
            EXPECT_EQ(steps[4], 4);
        }
        EXPECT_LE(lateness[4], 2 * kTick) << "the next step is on time";
        for (size_t i = 2; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i], steps[i - 1] + 1 + (i == 3 && !c.played)) << i;
        }
        // The step counter is where the time has taken it, played or not:
        // steps 1..8 fall due by 0.49 s.
        EXPECT_EQ(rig.composer.Step, 8);
    }
}

TEST_F(HoldUpTest, AChordRequestedBeforeAHoldUpSoundsFromTheFirstStepPlayedAfterIt) {
    // Requested between steps 2 and 3, the chord would sound from step 4 on;
    // steps 3..66 fall due during the help screen and are dropped.
    ComposerRig rig{folder.path()};
    Composer& composer = rig.composer;
    composer.onShowHelp = [&] { rig.clock.advance(kHoldFor); };
    rig.at(0.1, [&] { composer.MouseMove(200, 300); });                 // chord 3, F
    rig.at(0.105, [&] { composer.MouseDown(kLeftButton, 550, 300); });  // HELP
    stopAt(rig, kHoldFor + 0.3);
    composer.StartFreeMode();

    std::vector<std::pair<int, int>> rootAtStep;
    for (const auto& s : rig.noteOns(8)) {
        rootAtStep.emplace_back(stepNumber(rig, s.due, 0.0625), UnpackShortMessage(s.word)->data1);
    }
    ASSERT_GE(rootAtStep.size(), 5u);
    EXPECT_EQ(rootAtStep[3], std::make_pair(67, 65)) << "C until step 2, then F";
    EXPECT_EQ(rootAtStep[2], std::make_pair(2, 60));
}

TEST_F(HoldUpTest, AHeldArrowKeyMovesTheTempoOncePerFrameDrawnAfterAHoldUp) {
    ComposerRig rig{folder.path()};
    Composer& composer = rig.composer;
    composer.onShowHelp = [&] { rig.clock.advance(kHoldFor); };
    composer.KeyDown(kKeyUp);
    rig.at(0.105, [&] { composer.MouseDown(kLeftButton, 550, 300); });  // HELP
    std::vector<double> frames;
    std::vector<int> tempos;
    composer.onDraw = [&] {
        if (!composer.Playing) return;
        frames.push_back(rig.clock.now() - rig.t0);
        tempos.push_back(composer.Tempo);
    };
    // Not by F3: a key draws the screen as well.
    rig.at(kHoldFor + 0.3, [&] { composer.StopPerformance(); });
    composer.StartFreeMode();

    ASSERT_GT(frames.size(), 20u);
    // One tempo step per frame drawn, from 120 at the first frame.
    for (size_t i = 0; i < tempos.size(); ++i) EXPECT_EQ(tempos[i], 120 + static_cast<int>(i)) << i;
    // Frames at 0.01 s .. 0.10 s, the one left waiting by the help screen at
    // once, then on the frame grid again from the present. (A frame waits for
    // a step falling due within 1 ms, and the step length changes with the
    // tempo: hence the tolerance.)
    constexpr double kStepWait = 0.0011;
    size_t resumed = 0;
    while (resumed < frames.size() && frames[resumed] < kHoldFor) ++resumed;
    ASSERT_EQ(resumed, 10u);
    EXPECT_NEAR(frames[resumed], kHoldFor + 0.105, 1e-6);
    for (size_t i = resumed + 1; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i], 0.01 * std::round(frames[i] / 0.01), kStepWait) << i;
        EXPECT_NEAR(frames[i] - frames[i - 1], i == resumed + 1 ? 0.005 : 0.01, kStepWait) << i;
    }
    EXPECT_EQ(composer.Tempo, 120 + static_cast<int>(frames.size()));
}

// On the virtual clock: a take in record mode with the shipped patterns, the
// help screen held open for 4 s in the middle.
TEST(PerformanceTake, AHelpScreenHeldOpenLeavesNoBurstInTheTake) {
    const std::string data = test::SourceDataFolder();
    ASSERT_FALSE(data.empty()) << "ORVANE_SOURCE_DATA is not set";
    for (int tempo : {120, 320}) {
        SCOPED_TRACE(tempo);
        ComposerRig rig{data};
        rig.composer.Tempo = tempo;
        QTemporaryDir out;
        const std::string file = out.filePath("take.ovs").toStdString();
        rig.dialogs.fileAnswers = {file};
        rig.composer.onShowHelp = [&] { rig.clock.advance(4.0); };
        rig.at(0.3, [&] { rig.composer.MouseDown(kLeftButton, 200, 150); });
        rig.at(2.0, [&] { rig.composer.MouseDown(kLeftButton, 550, 300); });  // HELP
        rig.at(6.5, [&] { rig.composer.MouseMove(300, 250); });
        stopAt(rig, 8.0);
        rig.composer.StartRecordMode();

        // The lines' times, in hundredths of a second from the start.
        std::vector<int> times;
        const std::string text = ReadFile(file);
        for (size_t pos = 0; pos < text.size();) {
            const size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) break;
            std::string time = text.substr(pos, text.find('\t', pos) - pos);  // "0006.25"
            std::erase(time, '.');
            times.push_back(std::stoi(time));
            pos = end + 2;
        }
        ASSERT_GT(times.size(), 100u);
        // Lines in each 50 ms from `from` on, the most of them before and after.
        const auto most = [&](int from, int to) {
            int m = 0;
            for (int t = from; t + 5 <= to; ++t) {
                const auto inWindow = [t](int x) { return x >= t && x < t + 5; };
                m = std::max(m,
                             static_cast<int>(std::count_if(times.begin(), times.end(), inWindow)));
            }
            return m;
        };
        const int before = most(0, 200);
        const int after = most(600, 800);
        EXPECT_GT(before, 0);
        EXPECT_LE(after, before) << "lines in 50 ms after the help screen closed";
        const auto whileHelpShown = [](int x) { return x > 201 && x < 600; };
        EXPECT_EQ(std::count_if(times.begin(), times.end(), whileHelpShown), 0)
            << "nothing is recorded while the help screen is up";
    }
}

TEST_F(PerformanceTest, AChordRequestedBetweenStepsSoundsFromTheStepAfterTheNext) {
    ComposerRig rig{patterns};
    rig.at(0.03, [&] { rig.composer.MouseMove(200, 300); });  // chord 3, F, between steps 1 and 2
    rig.at(0.04, [&] { rig.composer.MouseDown(kLeftButton, 200, 300); });
    rig.at(0.05, [&] { rig.composer.MouseUp(kLeftButton, 200, 300); });
    stopAt(rig, 0.3);
    rig.composer.StartFreeMode();

    std::vector<int> roots;
    for (const auto& s : rig.noteOns(8)) roots.push_back(UnpackShortMessage(s.word)->data1);
    EXPECT_EQ(roots, (std::vector<int>{60, 60, 60, 65, 65, 65}));
    const auto melody = rig.noteOns(0);
    ASSERT_EQ(melody.size(), 1u);
    EXPECT_EQ(melody[0].due, kDueNow) << "the mouse's notes are due now, not at a step";
}

TEST_F(PerformanceTest, HeldTempoKeysMoveTheTempoOncePerFrameWithinItsRange) {
    struct Case {
        const char* what;
        std::vector<int> held;
        int (*tempoAtFrame)(int);
    } cases[] = {
        {"Up", {kKeyUp}, [](int i) { return std::min(120 + i, 320); }},
        {"Down", {kKeyDown}, [](int i) { return std::max(120 - i, 40); }},
        {"Up and Down", {kKeyUp, kKeyDown}, [](int) { return 120; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComposerRig rig{patterns};
        for (int key : c.held) rig.composer.KeyDown(key);
        std::vector<int> tempos;
        rig.composer.onDraw = [&] {
            tempos.push_back(rig.composer.Tempo);
            if (tempos.size() == 300) rig.composer.StopPerformance();
        };
        rig.composer.StartFreeMode();
        ASSERT_EQ(tempos.size(), 300u);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(tempos[static_cast<size_t>(i)], c.tempoAtFrame(i)) << i;
        // The step length follows the tempo.
        const auto dues = hiHatDues(rig);
        const double last = dues.back() - dues[dues.size() - 2];
        EXPECT_DOUBLE_EQ(last, 60.0 / c.tempoAtFrame(299) / 8);
    }
}

TEST_F(PerformanceTest, TempoKeysDoNothingWhileIdle) {
    ComposerRig rig{patterns};
    int draws = 0;
    rig.composer.onDraw = [&] { ++draws; };
    rig.composer.KeyDown(kKeyUp);
    rig.clock.advance(5);
    rig.composer.KeyUp(kKeyUp);
    EXPECT_EQ(rig.composer.Tempo, 120);
    EXPECT_EQ(draws, 2) << "every key redraws";
}

TEST(PatternKeys, WrapAroundAndApplyTheVoicesOfThePatternTheySee) {
    constexpr int kUntouched = 55;
    struct Case {
        int from;
        int key;
        int to;
        int programAfterDown;
        int programAfterUp;
    } cases[] = {
        {0, kKeyLeft, 4, kUntouched, kUntouched},   // sees -1, then 4 "Metal"
        {4, kKeyRight, 0, kUntouched, 94},          // sees 5, then 0 "Standard"
        {0, kKeyRight, 1, 27, 27},                  // "Funk" twice
        {3, kKeyLeft, 2, 30, 30},                   // "Rock"
        {3, kKeyRight, 4, kUntouched, kUntouched},  // "Metal" keeps the sound
        {2, kKeyUp, 2, kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        ComposerRig rig;
        Composer& composer = rig.composer;
        composer.PatternIndex = c.from;
        for (int v = 4; v <= 6; ++v)
            composer.voices.Voices[static_cast<size_t>(v)].Program = kUntouched;
        composer.KeyDown(c.key);
        EXPECT_EQ(composer.PatternIndex, c.to);
        EXPECT_EQ(composer.voices.Voices[5].Program, c.programAfterDown);
        composer.KeyUp(c.key);
        EXPECT_EQ(composer.PatternIndex, c.to);
        EXPECT_EQ(composer.voices.Voices[5].Program, c.programAfterUp);
        EXPECT_TRUE(rig.system.sent().empty());
    }
}

TEST_F(PerformanceTest, AStartWhilePlayingBeginsAgainInTheRunningLoop) {
    struct Case {
        int first;
        int second;
        bool recordingAfter;
        bool takeEmptied;
    } cases[] = {
        {kKeyF1, kKeyF1, false, false},
        {kKeyF2, kKeyF2, true, true},
        {kKeyF2, kKeyF1, true, false},  // the take goes on, the count from the new start
        {kKeyF1, kKeyF2, true, true},
    };
    constexpr double kRestart = 0.3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ComposerRig rig{patterns};
        Composer& composer = rig.composer;
        const double restart = rig.t0 + kRestart;
        int linesBefore = -1, linesAfter = -1, stepAfter = -1;
        float elapsedAfter = -1;
        double returnedAt = 0;
        bool recordingAfter = false;
        rig.at(kRestart, [&] {
            linesBefore = composer.take.TakeLineCount;
            composer.KeyDown(c.second);
            returnedAt = rig.clock.now();
            stepAfter = composer.Step;
            elapsedAfter = composer.ElapsedSeconds;
            linesAfter = composer.take.TakeLineCount;
            recordingAfter = composer.take.Recording;
        });
        stopAt(rig, 0.5);
        composer.KeyDown(c.first);

        EXPECT_EQ(returnedAt, restart) << "the second start ran a loop of its own";
        EXPECT_EQ(stepAfter, 0);
        EXPECT_EQ(elapsedAfter, 0.0f);
        EXPECT_EQ(recordingAfter, c.recordingAfter);
        if (c.takeEmptied) {
            EXPECT_EQ(linesAfter, 0);
        } else if (c.recordingAfter) {
            EXPECT_GT(linesAfter, linesBefore) << "step 0 goes into the running take";
        } else {
            EXPECT_EQ(linesAfter, 0);
        }
        // Step 0 again: the bass root, due at the new start.
        const auto bass = rig.noteOns(6, 36);
        ASSERT_EQ(bass.size(), 2u);
        EXPECT_EQ(bass[1].due, restart);
        // From the restart on, every step keeps to the new grid.
        for (double due : hiHatDues(rig)) {
            if (due < restart) continue;
            const double k = (due - restart) / 0.0625;
            EXPECT_DOUBLE_EQ(k, std::round(k)) << "due " << due - rig.t0;
        }
        EXPECT_FALSE(composer.loopRunning());
        EXPECT_TRUE(rig.pump.idle());
    }
}

// F1 during a recording starts the performance (and the screen's count)
// anew, but the take's times run on from the start of the recording: a take
// whose times ran backwards would play its second part over its first.
TEST_F(PerformanceTest, ARestartDuringARecordingKeepsTheTakesTimesRunning) {
    ComposerRig rig{patterns};
    Composer& composer = rig.composer;
    float countAfterRestart = -1;
    int linesBeforeRestart = 0;
    rig.at(0.3, [&] {
        linesBeforeRestart = composer.take.TakeLineCount;
        composer.KeyDown(kKeyF1);
    });
    rig.at(0.35, [&] { countAfterRestart = composer.ElapsedSeconds; });
    stopAt(rig, 0.6);
    composer.StartRecordMode();

    EXPECT_NEAR(countAfterRestart, 0.05, 0.011);
    std::vector<double> times;
    for (const std::string& line : composer.take.lines()) {
        times.push_back(std::stod(line.substr(0, line.find('\t'))));
    }
    ASSERT_GT(times.size(), static_cast<size_t>(linesBeforeRestart));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_NEAR(times[static_cast<size_t>(linesBeforeRestart)], 0.3, 0.011)
        << "step 0 of the restart";
    EXPECT_NEAR(times.back(), 0.55, 0.011) << "the last step before the stop";
}

TEST_F(PerformanceTest, RecordModeDropsTheLinesOfStep0) {
    ComposerRig rig{patterns};
    int linesAtStart = -1;
    rig.at(0, [&] { linesAtStart = rig.composer.take.TakeLineCount; });
    stopAt(rig, 0.05);
    rig.composer.StartRecordMode();
    EXPECT_EQ(linesAtStart, 0);
    ASSERT_GT(rig.composer.take.TakeLineCount, 0);
    EXPECT_EQ(rig.composer.take.line(0), "0000.00\tON\t9\t1\t42\t100") << "step 1's hi-hat";
}

TEST(PerformanceTake, ATakeStopsGrowingAtItsCapWhileTheNotesGoOn) {
    test::PatternFolder folder;
    const std::string all = EveryStep('!');
    folder.write("d0.txt", {all, all, all, all});
    folder.write("a0.txt", {EveryStep('0'), EveryStep('1'), EveryStep('2')});
    ComposerRig rig{folder.path()};
    rig.composer.Tempo = 320;
    QTemporaryDir out;
    const std::string file = out.filePath("long.ovs").toStdString();
    rig.dialogs.fileAnswers = {file};
    stopAt(rig, 100);  // about 42000 lines
    rig.composer.StartRecordMode();

    const std::string text = ReadFile(file);
    size_t lines = 0, hiHatLines = 0;
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
    for (size_t pos = 0; (pos = text.find("\tON\t9\t1\t42\t", pos)) != std::string::npos; ++pos) {
        ++hiHatLines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(Take::kCapacity));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_GT(rig.noteOns(9, kHiHat).size(), hiHatLines + 500);
}

// The record-mode take of a short performance, written as a song file.
TEST(PerformanceTake, StopInRecordModeWritesTheTakeAsASongFile) {
    test::PatternFolder folder;
    folder.write("d0.txt", {"!x!x!x!x", "----!", "", "", "a-c-a-c-"});
    folder.write("a0.txt", {"-0--x", "--1"});
    folder.write("b0.txt", {"---a"});
    ComposerRig rig{folder.path()};
    QTemporaryDir out;
    const std::string file = out.filePath("take.ovs").toStdString();
    rig.dialogs.fileAnswers = {file};
    Composer& composer = rig.composer;
    rig.at(0.005, [&] { composer.MouseUp(kLeftButton, 550, 240); });    // the button's release
    rig.at(0.075, [&] { composer.MouseDown(kLeftButton, 255, 200); });  // note 57, chord Em
    rig.at(0.105, [&] { composer.MouseMove(261, 200); });               // note 59
    rig.at(0.155, [&] { composer.MouseUp(kLeftButton, 261, 200); });
    stopAt(rig, 0.205);
    composer.MouseDown(kLeftButton, 550, 240);  // REC MODE

    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_EQ(rig.dialogs.asked[0].kind, "save");
    EXPECT_EQ(rig.dialogs.asked[0].text, "ファイルを名前を付けて保存する");
    EXPECT_EQ(rig.dialogs.asked[0].filter,
              "Orvane Songファイル(*.ovs)|*.ovs\n"
              "Standard MIDI File (*.mid)|*.mid\n"
              "WAV audio (*.wav)|*.wav");
    EXPECT_EQ(rig.dialogs.asked[0].defaultSuffix, "ovs");
    EXPECT_EQ(ReadFile(file), ReadFile(COMPOSER_TEST_DATA "/take.ovs"));
}

class StopTest : public PerformanceTest {
  protected:
    StopTest() {
        rig.composer.onDraw = [this] { frames.push_back(rig.clock.now() - rig.t0); };
    }
    ComposerRig rig{patterns};
    std::vector<double> frames;
};

TEST_F(StopTest, StopInFreeModeClosesThePortAndEndsAtTheNextFrame) {
    stopAt(rig, 0.121);
    rig.composer.StartFreeMode();
    EXPECT_TRUE(rig.dialogs.asked.empty());
    EXPECT_FALSE(rig.control.MidiIsOpen());
    EXPECT_EQ(rig.system.openOutputs(), 0);
    EXPECT_LT(frames.back(), 0.121) << "no frame is drawn after the stop";
    EXPECT_EQ(rig.composer.Step, 3) << "the step due before the next frame still plays";
    EXPECT_EQ(hiHatDues(rig).size(), 3u) << "but into the closed port";
}

// The notes that the sent messages leave sounding, as "channel:note".
std::vector<std::string> LeftSounding(const CaptureMidiSystem& system) {
    std::map<std::pair<int, int>, bool> sounding;
    for (const auto& s : system.sent()) {
        const auto m = UnpackShortMessage(s.word);
        if (m->kind() == kNoteOn) sounding[{m->channel(), m->data1}] = m->data2 > 0;
        if (m->kind() == kNoteOff) sounding[{m->channel(), m->data1}] = false;
    }
    std::vector<std::string> left;
    for (const auto& [key, on] : sounding) {
        if (on) left.push_back(std::to_string(key.first) + ":" + std::to_string(key.second));
    }
    return left;
}

// A system port keeps sounding whatever it is not told to end: the held
// melody, the pad's chord, the bass and the drums of every pattern.
TEST(StopEndsNotes, EveryNoteThatReachedThePortEndsThereBeforeItCloses) {
    struct Ending {
        const char* name;
        std::function<void(Composer&)> end;
    } endings[] = {
        {"F3", [](Composer& c) { c.KeyDown(kKeyF3); }},
        {"STOP", [](Composer& c) { c.MouseDown(kLeftButton, 550, 280); }},
        {"closing", [](Composer& c) { c.CloseRequest(); }},
    };
    for (int pattern = 0; pattern < kPatternCount; ++pattern) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(kPatternNames[static_cast<size_t>(pattern)]) + ", " +
                         ending.name);
            ComposerRig rig{ORVANE_SOURCE_DATA_DIR};
            rig.composer.PatternIndex = pattern;
            rig.at(1.0, [&] { rig.composer.MouseDown(kLeftButton, 200, 150); });  // held
            rig.at(2.3, [&] { rig.composer.MouseMove(300, 100); });               // another chord
            rig.at(3.71, [&] { ending.end(rig.composer); });
            rig.composer.StartFreeMode();
            ASSERT_GT(rig.noteOns(8).size(), 4u) << "the chords sounded";
            EXPECT_EQ(LeftSounding(rig.system), std::vector<std::string>{});
            EXPECT_FALSE(rig.control.MidiIsOpen());
        }
    }
}

TEST_F(StopTest, StopWhenIdleClosesThePortAndThePadOpensItAgain) {
    rig.composer.StopPerformance();
    EXPECT_FALSE(rig.control.MidiIsOpen());
    rig.composer.StopPerformance();
    EXPECT_TRUE(rig.dialogs.asked.empty());
    rig.composer.MouseDown(kLeftButton, 255, 200);
    EXPECT_TRUE(rig.control.MidiIsOpen());
    EXPECT_EQ(rig.noteOns(0, 57).size(), 1u);
}

TEST_F(StopTest, F1AfterAStopOpensThePortAgainAndThePerformanceSounds) {
    stopAt(rig, 0.2);
    rig.composer.StartFreeMode();
    ASSERT_FALSE(rig.control.MidiIsOpen());
    const size_t opens = rig.system.opened().size();
    const size_t hiHatsBefore = hiHatDues(rig).size();
    bool openWhilePlaying = false;
    rig.at(0.4, [&] { openWhilePlaying = rig.control.MidiIsOpen(); });
    stopAt(rig, 0.6);
    rig.composer.KeyDown(kKeyF1);
    EXPECT_TRUE(openWhilePlaying);
    EXPECT_EQ(rig.system.opened().size(), opens + 1);
    EXPECT_GE(hiHatDues(rig).size(), hiHatsBefore + 6) << "the steps reach the output";
    EXPECT_FALSE(rig.control.MidiIsOpen());
}

TEST_F(StopTest, ACancelledSaveDropsTheTakeAndASecondStopAsksNothing) {
    stopAt(rig, 0.1);  // no answer: cancelled
    rig.composer.StartRecordMode();
    EXPECT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_FALSE(rig.composer.take.Recording);
    rig.composer.KeyDown(kKeyF3);
    EXPECT_EQ(rig.dialogs.asked.size(), 1u);
}

TEST_F(StopTest, AFailedWriteKeepsTheTakeAndWhatWasThereAndAsksAgain) {
    QTemporaryDir out;
    QDir(out.path()).mkdir("take.ovs");  // a folder in place of the file
    const std::string blocked = out.filePath("take.ovs").toStdString();
    const std::string good = out.filePath("again.ovs").toStdString();
    rig.dialogs.fileAnswers = {blocked, good};
    stopAt(rig, 0.3);
    testing::internal::CaptureStderr();
    rig.composer.StartRecordMode();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.rfind("orvane: cannot save " + blocked + ": ", 0), 0u) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << "one line: " << logged;

    ASSERT_EQ(rig.dialogs.asked.size(), 3u);
    EXPECT_EQ(rig.dialogs.asked[1].kind, "message");
    const std::string& message = rig.dialogs.asked[1].text;
    const std::string head = "ファイルを保存できませんでした: " + blocked + "\r\n";
    EXPECT_EQ(message.rfind(head, 0), 0u) << message;
    EXPECT_GT(message.size(), head.size()) << "the reason follows";
    EXPECT_EQ(rig.dialogs.asked[2].kind, "save");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(blocked)).isDir());
    std::string expected;
    for (const auto& line : rig.composer.take.lines()) expected += line + "\r\n";
    EXPECT_GT(rig.composer.take.TakeLineCount, 10);
    EXPECT_EQ(ReadFile(good), expected);
}

TEST_F(StopTest, ClosingStopsATakeSilentlyAndOffersItThenEndsTheLoopWithoutDrawing) {
    QTemporaryDir out;
    QDir(out.path()).mkdir("blocked.ovs");  // a folder in place of the file
    const std::string blocked = out.filePath("blocked.ovs").toStdString();
    const std::string good = out.filePath("take.ovs").toStdString();
    struct Case {
        const char* name;
        bool record;
        std::deque<std::string> answers;  // none left: cancelled
        std::vector<std::string> asked;
        bool saved;
    } cases[] = {
        {"free performance", false, {}, {}, false},
        {"cancelled", true, {}, {"save"}, false},
        {"saved", true, {good}, {"save"}, true},
        {"a failed write asks again", true, {blocked, good}, {"save", "message", "save"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(good));
        ComposerRig r{patterns};
        std::vector<double> drawn;
        r.composer.onDraw = [&] { drawn.push_back(r.clock.now() - r.t0); };
        r.dialogs.fileAnswers = c.answers;
        // Silent while the dialogs show: the port is closed, as by STOP.
        std::vector<int> outputsWhileAsked;
        r.dialogs.whileShowing = [&] { outputsWhileAsked.push_back(r.system.openOutputs()); };
        r.at(0.121, [&] { r.composer.CloseRequest(); });
        c.record ? r.composer.StartRecordMode() : r.composer.StartFreeMode();

        std::vector<std::string> asked;
        for (const auto& a : r.dialogs.asked) asked.push_back(a.kind);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(outputsWhileAsked, std::vector<int>(c.asked.size(), 0));
        EXPECT_FALSE(r.composer.take.Recording);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(good)), c.saved);
        if (c.saved) {
            std::string expected;
            for (const auto& line : r.composer.take.lines()) expected += line + "\r\n";
            EXPECT_GT(r.composer.take.TakeLineCount, 0);
            EXPECT_EQ(ReadFile(good), expected);
        }
        EXPECT_LT(drawn.back(), 0.121) << "no frame is drawn after the close";
        EXPECT_FALSE(r.control.MidiIsOpen());
        EXPECT_FALSE(r.composer.loopRunning());
        // The window is going: nothing starts any more.
        const size_t sent = r.system.sent().size();
        r.composer.KeyDown(kKeyF1);
        EXPECT_FALSE(r.composer.loopRunning());
        EXPECT_EQ(r.system.sent().size(), sent);
    }
}

TEST(ComposerButtons, ALeftPressInABandRunsItsButton) {
    struct Case {
        int button;
        float x, y;
        std::string action;
    } cases[] = {
        {kLeftButton, 550, 200, ""},
        {kLeftButton, 550, 201, "free"},
        {kLeftButton, 550, 231.9f, "free"},
        {kLeftButton, 550, 232, "record"},
        {kLeftButton, 550, 264, "stop"},
        {kLeftButton, 550, 296, "help"},
        {kLeftButton, 550, 328, "option"},
        {kLeftButton, 550, 360, "reset"},
        {kLeftButton, 550, 391.9f, "reset"},
        {kLeftButton, 550, 392, ""},
        {kLeftButton, 512, 250, ""},
        {kLeftButton, 450, 250, ""},
        {2, 550, 250, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ',' << c.y << " button " << c.button);
        ComposerRig rig;
        Composer& composer = rig.composer;
        std::string action;
        composer.onShowHelp = [&] { action += "help"; };
        composer.onShowOption = [&] { action += "option"; };
        composer.onDraw = [&] {
            if (!composer.Playing) return;
            action += composer.take.Recording ? "record" : "free";
            composer.StopPerformance();
        };
        const size_t opens = rig.system.opened().size();
        composer.MouseDown(c.button, c.x, c.y);
        if (action.empty() && !rig.control.MidiIsOpen()) action = "stop";
        if (rig.system.opened().size() == opens + 1 && rig.control.MidiIsOpen()) action = "reset";
        EXPECT_EQ(action, c.action);
    }
}

}  // namespace
}  // namespace orvane
