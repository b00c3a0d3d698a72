#include "midi/pulse_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "midi/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/pulse_server.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 44100;

// A quiet tone, so the server has something to play; `stallOnce` holds up the
// render once, after about `after` seconds of audio, as a stalled machine would.
struct Tone {
    double phase = 0;
    std::atomic<long long> frames{0};
    std::chrono::milliseconds stall{0};
    double stallAfter = 0;
    std::atomic<bool> stalled{false};

    RenderAudio render() {
        return [this](float* left, float* right, int step, int n) {
            if (stall.count() > 0 && !stalled &&
                static_cast<double>(frames.load()) / kRate >= stallAfter) {
                stalled = true;
                std::this_thread::sleep_for(stall);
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
    void SetUp() override {
        if (!server.running()) GTEST_SKIP() << server.why();
    }
    PulseOutput::Options options(double latency) const {
        PulseOutput::Options o;
        o.latencySeconds = latency;
        o.server = server.address();
        return o;
    }
    test::PulseServer server;
};

// The server holds the whole buffer asked for: FluidSynth's own driver asked
// for one 64-frame period (1.5 ms), which no server on a busy desktop keeps
// filled, and the music broke up many times a second.
TEST_F(PulseOutputTest, TheServerHoldsTheBufferAskedFor) {
    for (double latency : {0.020, 0.050}) {
        Tone tone;
        auto started = PulseOutput::Start(tone.render(), kRate, options(latency));
        ASSERT_TRUE(started.ok()) << started.message();
        const auto& output = *started;
        ASSERT_TRUE(waitFor([&] { return tone.frames > kRate / 2; }));
        const double held = server.streamLatencySeconds();
        // The server's fill moves between the full buffer and a request less.
        EXPECT_GT(held, latency * 0.6) << latency;
        EXPECT_LT(held, latency * 1.3) << latency;
        EXPECT_EQ(output->underruns(), 0) << latency;
    }
}

TEST_F(PulseOutputTest, AnUnderrunGrowsTheBufferByHalf) {
    Tone tone;
    tone.stall = 150ms;
    tone.stallAfter = 0.3;
    auto started = PulseOutput::Start(tone.render(), kRate, options(0.020));
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    const int asked = output->bufferFrames();
    EXPECT_NEAR(asked, 0.020 * kRate, 1);
    ASSERT_TRUE(waitFor([&] { return output->underruns() > 0; })) << "no underrun reported";
    EXPECT_NEAR(output->bufferFrames(), asked * 1.5, 2);
    // The server takes the larger buffer.
    EXPECT_TRUE(waitFor([&] { return server.streamLatencySeconds() > 0.022; }))
        << server.streamLatencySeconds();
}

TEST_F(PulseOutputTest, TheBufferGrowsNoFurtherThanItsLimit) {
    Tone tone;
    auto o = options(0.020);
    o.maxLatencySeconds = 0.025;
    tone.stall = 150ms;
    tone.stallAfter = 0.3;
    auto started = PulseOutput::Start(tone.render(), kRate, o);
    ASSERT_TRUE(started.ok()) << started.message();
    const auto& output = *started;
    ASSERT_TRUE(waitFor([&] { return output->underruns() > 0; }));
    EXPECT_NEAR(output->bufferFrames(), 0.025 * kRate, 1);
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
        auto first = system.open(-1);
        ASSERT_NE(first, nullptr) << system.builtinSynth().audioError();
        auto second = system.open(0);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(server.streamCount(), 1) << "one stream for every open port";
        EXPECT_NEAR(system.builtinSynth().audioOutput()->bufferFrames(), c.seconds * kRate, 1);
        ASSERT_TRUE(waitFor([&] { return server.streamLatencySeconds() > 0; }));
        std::this_thread::sleep_for(300ms);
        EXPECT_GT(server.streamLatencySeconds(), 0.6 * c.seconds) << c.latency;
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
