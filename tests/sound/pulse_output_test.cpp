#include "sound/pulse_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "midi/midi_control.h"
#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"
#include "tests/support/pulse_server.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/stall_retry.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// A quiet tone, so the server has something to play; each of `stalls` holds
// up the render once, 150 ms long, after that many seconds of audio, as a
// stalled machine would.
struct Tone {
    double phase = 0;
    std::atomic<long long> frames{0};
    std::vector<double> stalls;
    std::size_t nextStall = 0;

    RenderAudio render() {
        return [this](float* left, float* right, int step, int n) {
            if (nextStall < stalls.size() &&
                static_cast<double>(frames.load()) / kRate >= stalls[nextStall]) {
                ++nextStall;
                std::this_thread::sleep_for(200ms);
            }
            for (int i = 0; i < n; ++i) {
                const auto v = static_cast<float>(0.1 * std::sin(phase));
                phase += 2 * M_PI * 440 / kRate;
                left[step * i] = right[step * i] = v;
            }
            frames += n;
        };
    }
};

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PulseOutputTest : public ::testing::Test {
  protected:
    // Skipped where pulseaudio is not installed; where it is (CI installs
    // it), a server that does not start fails the test.
    void SetUp() override {
        if (server.running()) return;
        if (!test::PulseServer::Installed()) GTEST_SKIP() << "pulseaudio is not installed";
        FAIL() << server.why();
    }
    PulseOutput::Options options(double latency) const {
        PulseOutput::Options o;
        o.latencySeconds = latency;
        o.server = server.address();
        return o;
    }
    test::PulseServer server;
};

// A try of a test whose audio the machine stalled: this process stood still
// (the watch overslept), or the server asked for nothing, for half the
// buffer or longer (after the stream's first second).
test::Stall Stalled(const test::StallWatch& watch, const PulseOutput& output, double buffer) {
    const auto half = std::chrono::milliseconds(std::lround(buffer * 500));
    if (auto stall = watch.stall(std::min(half, test::kStallThreshold)); stall.seen) {
        return stall;
    }
    return test::StallIf(
        output.longestWaitSeconds() >= buffer / 2,
        "the server asked for nothing for " + std::to_string(output.longestWaitSeconds()) + " s");
}

// The server holds the whole buffer asked for: FluidSynth's own driver asked
// for one 64-frame period (1.5 ms), which no server on a busy desktop keeps
// filled, and the music broke up many times a second.
TEST_F(PulseOutputTest, TheServerHoldsTheBufferAskedFor) {
    for (double latency : {0.020, 0.050}) {
        SCOPED_TRACE(latency);
        double fullest = 0, emptiest = 1;
        int underruns = 0;
        std::string stalls, startError;
        const bool quiet = test::UntilNotStalled(
            [&] {
                Tone tone;
                auto started = PulseOutput::Start(tone.render(), kRate, options(latency));
                if (!started.ok()) {
                    startError = started.message();
                    return test::Stall{};
                }
                const auto& output = *started;
                // Waits of the stream's first second are not kept, nor
                // counted here.
                waitFor([&] { return tone.frames > kRate; });
                test::StallWatch watch;
                const int before = output->underruns();
                // The server's fill moves between the full buffer and a
                // request less: the fullest of a few looks must reach the
                // buffer, the emptiest must not pass it.
                fullest = 0, emptiest = 1;
                for (int look = 0; look < 5; ++look) {
                    const double held = server.streamLatencySeconds();
                    fullest = std::max(fullest, held);
                    emptiest = std::min(emptiest, held);
                    std::this_thread::sleep_for(30ms);
                }
                underruns = output->underruns() - before;
                return Stalled(watch, *output, latency);
            },
            stalls);
        ASSERT_EQ(startError, "");
        if (!quiet) GTEST_SKIP() << stalls;
        EXPECT_GT(fullest, latency * 0.6);
        EXPECT_LT(emptiest, latency * 1.3);
        EXPECT_EQ(underruns, 0);
    }
}

// One stall is a passing moment of the machine and leaves the buffer short;
// underruns that recur mean the machine cannot keep it filled.
TEST_F(PulseOutputTest, TheBufferGrowsByHalfOnlyWhenUnderrunsRecur) {
    struct Case {
        const char* name;
        std::vector<double> stalls;  // seconds of audio
        double maxLatency;
        double settled;  // the buffer afterwards, in seconds
    };
    // A buffer long enough that only the stalls (200 ms each) run it dry on
    // a quiet machine. An underrun beyond those is a stall of the machine,
    // which changes the size: that case is tried again.
    const Case cases[] = {
        {"one stall", {0.3}, 0.2, 0.100},
        {"two stalls close together", {0.3, 0.8}, 0.2, 0.150},
        {"stalls past the limit", {0.3, 0.8, 1.3, 1.8}, 0.160, 0.160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int first = 0, settled = 0, underruns = 0;
        bool ranDry = false;
        std::string stalls, startError;
        const bool quiet = test::UntilNotStalled(
            [&] {
                Tone tone;
                tone.stalls = c.stalls;
                auto o = options(0.100);
                o.maxLatencySeconds = c.maxLatency;
                auto started = PulseOutput::Start(tone.render(), kRate, o);
                if (!started.ok()) {
                    startError = started.message();
                    return test::Stall{};
                }
                const auto& output = *started;
                first = output->bufferFrames();
                ranDry = waitFor(
                    [&] {
                        return output->underruns() >= static_cast<int>(c.stalls.size()) &&
                               tone.frames > (c.stalls.back() + 0.3) * kRate;
                    },
                    6000ms);
                settled = output->bufferFrames();
                underruns = output->underruns();
                return test::StallIf(underruns > static_cast<int>(c.stalls.size()),
                                     std::to_string(underruns) + " underruns");
            },
            stalls);
        ASSERT_EQ(startError, "");
        if (!quiet) GTEST_SKIP() << stalls;
        EXPECT_NEAR(first, 0.100 * kRate, 1);
        ASSERT_TRUE(ranDry) << underruns << " underruns";
        EXPECT_NEAR(settled, c.settled * kRate, 2);
    }
}

// PipeWire's PulseAudio service keeps the whole buffer queued in the stream,
// on top of its own graph, so a press waited for all of it: there the output
// keeps half of it queued, and playback starts, and starts again after the
// server ran dry, on what stays queued. A PulseAudio server stands in for it
// (where the stream is given about two thirds of this buffer).
TEST_F(PulseOutputTest, ThroughPipeWiresServiceHalfTheBufferStaysQueuedAndPlaysOnAfterAStall) {
    Tone tone;
    tone.stalls = {1.0};
    auto o = options(0.300);
    o.assumePipeWire = true;
    auto started = PulseOutput::Start(tone.render(), kRate, o);
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    ASSERT_TRUE(waitFor([&] { return tone.frames > kRate / 2; }));
    double fullest = 0;
    for (int look = 0; look < 10; ++look) {
        fullest = std::max(fullest, server.streamQueuedSeconds());
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_GT(fullest, 0.050);
    EXPECT_LT(fullest, 0.165);
    EXPECT_NE(output->describe().find("PipeWire"), std::string::npos) << output->describe();

    // The stall runs the server dry; the server asks again and plays on.
    ASSERT_TRUE(waitFor([&] { return output->underruns() >= 1; }, 4000ms));
    EXPECT_TRUE(waitFor([&] { return tone.frames > 2.5 * kRate; }, 4000ms))
        << "playback stood still after the stall, at " << double(tone.frames) / kRate << " s";
    EXPECT_TRUE(waitFor([&] { return server.streamQueuedSeconds() > 0.050; }));
}

// Three stalls grow the buffer from 40 ms to 90 ms; a quiet spell then
// takes it back a step at a time. An underrun beyond the three is a stall of
// the machine, which grows it again: that try is made again.
TEST_F(PulseOutputTest, AfterAQuietSpellTheBufferComesBackToTheOneAskedFor) {
    bool grew = false, sixty = false, forty = false, queued = false;
    int grown = 0, last = 0;
    std::string stalls, startError;
    const bool quiet = test::UntilNotStalled(
        [&] {
            Tone tone;
            tone.stalls = {0.3, 0.8, 1.3};
            auto o = options(0.040);
            o.quietSeconds = 1.0;
            auto started = PulseOutput::Start(tone.render(), kRate, o);
            if (!started.ok()) {
                startError = started.message();
                return test::Stall{};
            }
            const auto& output = *started;
            grew = waitFor([&] { return output->bufferFrames() > 0.080 * kRate; }, 6000ms);
            grown = output->bufferFrames();
            // A step at a time: 90 ms, 60 ms, then the 40 ms asked for.
            sixty = grew &&
                    waitFor([&] { return output->bufferFrames() == int(0.060 * kRate); }, 5000ms);
            forty = sixty &&
                    waitFor([&] { return output->bufferFrames() == int(0.040 * kRate); }, 5000ms);
            last = output->bufferFrames();
            queued = forty && waitFor([&] { return server.streamLatencySeconds() < 0.055; });
            return test::StallIf(output->underruns() > 3,
                                 std::to_string(output->underruns()) + " underruns");
        },
        stalls);
    ASSERT_EQ(startError, "");
    if (!quiet) GTEST_SKIP() << stalls;
    ASSERT_TRUE(grew) << grown;
    EXPECT_TRUE(sixty) << last;
    EXPECT_TRUE(forty) << last;
    EXPECT_TRUE(queued) << server.streamLatencySeconds();
}

// The server goes away and comes back (killed and restarted, as a desktop
// restarts it): the output keeps the synthesizer going meanwhile and finds the
// server again by itself.
TEST_F(PulseOutputTest, AServerThatRestartsIsFoundAgainAndTimeKeepsOn) {
    Tone tone;
    auto o = options(0.020);
    auto started = PulseOutput::Start(tone.render(), kRate, o);
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    ASSERT_TRUE(waitFor([&] { return tone.frames > kRate / 4; }));

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !output->playing(); }));
    // Rendered in real time while nothing plays: neither stopped nor racing.
    const long long before = tone.frames;
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double rendered = static_cast<double>(tone.frames - before) / kRate;
    EXPECT_GT(rendered, 0.5 * seconds);
    EXPECT_LT(rendered, seconds + 0.3);

    ASSERT_TRUE(server.start()) << server.why();
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return output->playing(); }, 5000ms)) << "not found again";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count(), 2.0);
    EXPECT_EQ(output->reconnects(), 1);
    EXPECT_TRUE(waitFor([&] { return server.streamCount() == 1; }));
    EXPECT_TRUE(waitFor([&] { return server.streamLatencySeconds() > 0; }));
}

// A suspended sink asks for nothing; the synthesizer keeps time meanwhile and
// plays on when the sink resumes.
TEST_F(PulseOutputTest, ASuspendedSinkKeepsTheSynthesizerInTime) {
    Tone tone;
    auto started = PulseOutput::Start(tone.render(), kRate, options(0.020));
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    ASSERT_TRUE(waitFor([&] { return tone.frames > kRate / 4; }));
    server.pactl("suspend-sink out 1");
    ASSERT_TRUE(waitFor([&] { return !output->playing(); })) << "the suspension went unnoticed";
    const long long before = tone.frames;
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(tone.frames - before, kRate / 4) << "the synthesizer stood still";
    server.pactl("suspend-sink out 0");
    EXPECT_TRUE(waitFor([&] { return output->playing(); }));
    EXPECT_EQ(output->reconnects(), 0);
}

// A stream made while the sink is suspended (by hand, or a card that JACK
// holds) gets its one request then; the sink that resumes plays it all the
// same, and meanwhile the synthesizer keeps time.
TEST_F(PulseOutputTest, AStreamMadeOnASuspendedSinkPlaysWhenTheSinkResumes) {
    server.pactl("suspend-sink out 1");
    Tone tone;
    auto started = PulseOutput::Start(tone.render(), kRate, options(0.020));
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    EXPECT_FALSE(output->playing());
    EXPECT_TRUE(waitFor([&] { return tone.frames > kRate / 4; })) << "the synthesizer stood still";
    server.pactl("suspend-sink out 0");
    EXPECT_TRUE(waitFor([&] { return output->playing(); }));
    EXPECT_GT(server.recordPeak(0.3), 0.05) << "nothing plays after the resume";
    EXPECT_EQ(output->reconnects(), 0);
}

// A note that ends while the server is away ends: when the server is back the
// sound is back, and nothing is left sounding.
TEST_F(PulseOutputTest, TheBuiltinSynthesizerLeavesNoNoteHangingWhenTheServerRestarts) {
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    test::MemorySettings settings;
    DefaultMidiSystem system(settings);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr) << system.builtinSynth().audioError();
    const auto& output = *static_cast<const PulseOutput*>(system.builtinSynth().audioOutput());
    out->send(PackShortMessage(kProgramChange, 0, 19, 0), kDueNow);  // an organ: it holds
    out->send(PackShortMessage(kNoteOn, 0, 60, 110), kDueNow);
    const double held = server.recordPeak(0.4);
    ASSERT_GT(held, 0.01) << "no sound";

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !output.playing(); }));
    out->send(PackShortMessage(kNoteOn, 0, 60, 0), kDueNow);
    // Long enough that a queue nobody drains would overflow.
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 1000; ++i)
            out->send(PackShortMessage(kControlChange, 1, 7, i % 128), kDueNow);
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(waitFor([&] { return output.playing(); }, 5000ms)) << "not found again";
    EXPECT_EQ(system.builtinSynth().lostMessages(), 0);
    // What is left is the reverberation's tail, far below the note.
    EXPECT_LT(server.recordPeak(0.4), 0.25 * held) << "a note was left sounding";
    out->send(PackShortMessage(kNoteOn, 0, 64, 110), kDueNow);
    EXPECT_GT(server.recordPeak(0.4), 0.5 * held) << "no sound after the restart";
    out->send(PackShortMessage(kNoteOn, 0, 64, 0), kDueNow);
    unsetenv("PULSE_SERVER");
}

// A program that cannot reach a sound server must not hang: it reports the
// failure and goes on without the built-in sound.
TEST(PulseOutput, AServerThatIsAbsentOrSilentFailsWithinItsTimeout) {
    char folder[] = "/tmp/orvane-silent-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socketPath = std::string(folder) + "/native";
    // Accepts connections and never says a word.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    struct Case {
        const char* name;
        std::string server;
    };
    const Case cases[] = {
        {"nobody at the address", "unix:" + std::string(folder) + "/none"},
        {"a server that never answers", "unix:" + socketPath},
    };
    for (const auto& c : cases) {
        Tone tone;
        PulseOutput::Options o;
        o.server = c.server;
        o.connectTimeoutSeconds = 0.5;
        const auto start = std::chrono::steady_clock::now();
        auto output = PulseOutput::Start(tone.render(), kRate, o);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(output.ok()) << c.name;
        EXPECT_FALSE(output.message().empty()) << c.name;
        EXPECT_LT(took, 2.0) << c.name;
    }
    close(listener);
    std::filesystem::remove_all(folder);
}

// The person who opens the built-in synthesizer where no server listens
// reads the server's reason under the program's message, and the terminal
// gets it once.
TEST(PulseOutput, AFailedOpenShowsTheServersReasonAndLogsItOnce) {
    char folder[] = "/tmp/orvane-none-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("PULSE_SERVER", ("unix:" + std::string(folder) + "/none").c_str(), 1);
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "pulseaudio");
    settings.writeSetting("Orvane", "MIDI", "OWNPORTS", "none");
    DefaultMidiSystem system(settings);
    modMidiControl control(system, settings);
    test::RecordingDialogs dialogs;
    MidiPort port;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(control.OpenMidiPort(port, dialogs));
    const std::string logged = testing::internal::GetCapturedStderr();
    unsetenv("PULSE_SERVER");
    std::filesystem::remove_all(folder);

    const std::string reason = system.builtinSynth().audioError();
    ASSERT_EQ(reason.rfind("PulseAudio: ", 0), 0u) << reason;
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"MIDIデバイスオープンに失敗しました\r\n" + reason});
    EXPECT_EQ(logged, "orvane: MIDI device -1 does not open: " + reason + "\n");
}

// The built-in synthesizer plays through the server by default, with the
// buffer that LATENCY asks for, and lets go of it when the last port closes.
TEST_F(PulseOutputTest, TheBuiltinSynthesizerPlaysThroughTheServerAndLetsGo) {
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    struct Case {
        const char* latency;
        double seconds;
    };
    for (const Case c : {Case{"", BuiltinSynth::kDefaultLatencySeconds}, Case{"30", 0.030}}) {
        test::MemorySettings settings;
        if (*c.latency) settings.writeSetting("Orvane", "SYNTH", "LATENCY", c.latency);
        DefaultMidiSystem system(settings);
        auto first = test::Opened(system.open(-1));
        ASSERT_NE(first, nullptr) << system.builtinSynth().audioError();
        auto second = test::Opened(system.open(0));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(server.streamCount(), 1) << "one stream for every open port";
        EXPECT_NEAR(system.builtinSynth().audioOutput()->bufferFrames(), c.seconds * kRate, 1);
        ASSERT_TRUE(waitFor([&] { return server.streamLatencySeconds() > 0; }));
        // Looked at until caught near full: the fill moves by a request.
        EXPECT_TRUE(waitFor([&] { return server.streamLatencySeconds() > 0.6 * c.seconds; }))
            << c.latency << ": " << server.streamLatencySeconds();
        first.reset();
        EXPECT_EQ(server.streamCount(), 1) << "a port is still open";
        second.reset();
        EXPECT_FALSE(system.builtinSynth().audioRunning());
        EXPECT_TRUE(waitFor([&] { return server.streamCount() == 0; })) << c.latency;
    }
    unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace orvane
