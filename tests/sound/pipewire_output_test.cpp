#include "sound/pipewire_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_output.h"
#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"
#include "tests/support/pipewire_server.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr double kPitch = 440;

// A quiet sine at `kPitch`, rendered at the rate it is given; a render may be
// held up once, as a stalled machine would hold it.
struct Tone {
    explicit Tone(int atRate) : rate(atRate) {}
    int rate;
    double phase = 0;
    std::atomic<long long> frames{0};
    std::atomic<bool> stallOnce{false};

    RenderAudio render() {
        return [this](float* left, float* right, int step, int n) {
            if (stallOnce.exchange(false)) std::this_thread::sleep_for(100ms);
            for (int i = 0; i < n; ++i) {
                const auto v = static_cast<float>(0.2 * std::sin(phase));
                phase += 2 * M_PI * kPitch / rate;
                left[step * i] = right[step * i] = v;
            }
            frames += n;
        };
    }
};

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

double peak(const std::vector<float>& samples) {
    float p = 0;
    for (float v : samples) p = std::max(p, std::abs(v));
    return p;
}

// The pitch of a sine recorded at `rate`, from its rising zero crossings
// between the first and the last.
double pitchOf(const std::vector<float>& samples, int rate) {
    std::vector<double> rises;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double frac = -samples[i - 1] / (samples[i] - samples[i - 1]);
            rises.push_back(static_cast<double>(i - 1) + frac);
        }
    }
    if (rises.size() < 2) return 0;
    return rate * static_cast<double>(rises.size() - 1) / (rises.back() - rises.front());
}

// The longest run of exact silence between the first and the last sound, in
// frames.
int longestGap(const std::vector<float>& samples) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0; });
    const auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](float v) { return v != 0; });
    int longest = 0;
    int run = 0;
    for (auto it = first; it != samples.end() && it < last.base(); ++it) {
        run = *it == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// PIPEWIRE_REMOTE names `socket` while it lives (the tests' main names none
// that answers).
class NamedRemote {
  public:
    explicit NamedRemote(const std::string& socket) {
        if (const char* was = std::getenv("PIPEWIRE_REMOTE")) was_ = was;
        setenv("PIPEWIRE_REMOTE", socket.c_str(), 1);
    }
    ~NamedRemote() { setenv("PIPEWIRE_REMOTE", was_.c_str(), 1); }
    NamedRemote(const NamedRemote&) = delete;
    NamedRemote& operator=(const NamedRemote&) = delete;

  private:
    std::string was_;
};

class PipeWireOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server.running()) {
            if (!test::PipeWireServer::Installed()) GTEST_SKIP() << "PipeWire is not installed";
            FAIL() << server.why();
        }
        remote.emplace(server.socket());
        unsetenv("PIPEWIRE_LATENCY");
    }

    std::unique_ptr<PipeWireOutput> started(Tone& tone) {
        auto opened = PipeWireOutput::Open({});
        if (!opened) {
            ADD_FAILURE() << opened.message();
            return nullptr;
        }
        tone.rate = (*opened)->sampleRate();
        if (Status s = (*opened)->start(tone.render()); !s) {
            ADD_FAILURE() << s.message();
            return nullptr;
        }
        return std::move(*opened);
    }

    test::PipeWireServer server;
    std::optional<NamedRemote> remote;
};

TEST_F(PipeWireOutputTest, TheBuiltinSynthesizerPlaysAsANativeNodeNamedOrvaneByDefault) {
    test::MemorySettings settings;  // AUDIODRIVER unset
    DefaultMidiSystem system(settings);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr);
    const AudioOutput* output = system.builtinSynth().audioOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->describe().rfind("PipeWire natively", 0), 0u) << output->describe();
    // A native stream, not one through the PulseAudio service.
    ASSERT_TRUE(server.waitForNode("Orvane"));
    EXPECT_EQ(server.clientApiOf("Orvane"), "");
    const std::string dump = server.run("pw-dump");
    for (const char* prop : {R"("media.role": "Music")", R"("media.category": "Playback")",
                             R"("application.name": "Orvane")", R"("node.latency": "256/48000")"}) {
        EXPECT_NE(dump.find(prop), std::string::npos) << prop;
    }
    // The graph's rate, so nothing resamples.
    EXPECT_EQ(system.builtinSynth().sampleRate(), 48000);

    out->send(PackShortMessage(kProgramChange, 0, 81, 0), kDueNow);
    out->send(PackShortMessage(kNoteOn, 0, 69, 120), kDueNow);
    EXPECT_GT(peak(server.record(0.5)), 0.02);
    out->send(PackShortMessage(kNoteOn, 0, 69, 0), kDueNow);
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(peak(server.record(0.3)), 0.002) << "the note went on sounding";
    EXPECT_TRUE(waitFor([&] { return output->bufferFrames() == 256; }))
        << "the graph runs the cycle asked for: " << output->describe();
}

TEST_F(PipeWireOutputTest, ALatencySetAndAServerNamedOutrightAreTaken) {
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "pipewire");
    settings.writeSetting("Orvane", "SYNTH", "LATENCY", "3");
    DefaultMidiSystem system(settings);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(server.waitForNode("Orvane"));
    EXPECT_NE(server.run("pw-dump").find(R"("node.latency": "144/48000")"), std::string::npos);
    // The graph runs cycles of whole powers of two, at most as long.
    EXPECT_TRUE(waitFor([&] { return system.builtinSynth().audioOutput()->bufferFrames() == 128; }))
        << system.builtinSynth().audioOutput()->describe();
}

TEST_F(PipeWireOutputTest, AServerThatRestartsIsFoundAgainAndTimeKeepsOn) {
    Tone tone(48000);
    auto output = started(tone);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(waitFor([&] { return output->playing(); }));

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !output->playing(); }));
    // Nothing asks for audio, and the synthesizer still keeps time, so every
    // note ends when it should.
    const long long before = tone.frames.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(tone.frames.load() - before, tone.rate / 4);

    ASSERT_TRUE(server.start()) << server.why();
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return output->playing(); }, 5000ms)) << output->describe();
    EXPECT_LT(std::chrono::steady_clock::now() - back, 2s) << "found again too late";
    EXPECT_EQ(output->reconnects(), 1);
    EXPECT_GT(peak(server.record(0.3)), 0.1);
}

// The stream names no sink: it follows the session's default.
TEST_F(PipeWireOutputTest, TheStreamFollowsTheDefaultSink) {
    Tone tone(48000);
    auto output = started(tone);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(waitFor([&] { return output->playing(); }));
    server.addSink("other");
    server.chooseDefaultSink("other");
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(peak(server.record(0.3, 48000, "other")), 0.1);
    EXPECT_LT(peak(server.record(0.3, 48000, "out")), 0.001);
}

// A note ended while the server is away does not sound again when it is
// back: the synthesizer went on in time, and took the note-off.
TEST_F(PipeWireOutputTest, NoNoteHangsWhenTheServerRestarts) {
    test::MemorySettings settings;
    DefaultMidiSystem system(settings);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr);
    const auto* output = dynamic_cast<const PipeWireOutput*>(system.builtinSynth().audioOutput());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(waitFor([&] { return output->playing(); }));
    out->send(PackShortMessage(kProgramChange, 0, 81, 0), kDueNow);
    out->send(PackShortMessage(kNoteOn, 0, 69, 120), kDueNow);
    std::this_thread::sleep_for(200ms);
    server.stop();
    out->send(PackShortMessage(kNoteOn, 0, 69, 0), kDueNow);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(server.start()) << server.why();
    ASSERT_TRUE(waitFor([&] { return output->playing(); })) << output->describe();
    EXPECT_LT(peak(server.record(0.5)), 0.002) << "the note sounds on";
    EXPECT_EQ(system.builtinSynth().lostMessages(), 0);
}

TEST_F(PipeWireOutputTest, ThePitchStaysWhenTheGraphChangesItsRate) {
    struct Case {
        const char* name;
        bool forcedBeforeOpening;  // else while it plays
    };
    for (const Case c : {Case{"forced before the output opens", true},
                         Case{"forced while the output plays", false}}) {
        SCOPED_TRACE(c.name);
        server.setting("clock.force-rate", "0");
        if (c.forcedBeforeOpening) server.setting("clock.force-rate", "44100");
        Tone tone(48000);
        auto output = started(tone);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->sampleRate(), c.forcedBeforeOpening ? 44100 : 48000);
        ASSERT_TRUE(waitFor([&] { return output->playing(); }));
        if (!c.forcedBeforeOpening) {
            // Heard across the change: no gap longer than a cycle. A stall of
            // the machine can make one; a second change tells it from a fault.
            int gap = 0;
            for (int attempt = 0; attempt < 2; ++attempt) {
                server.setting("clock.force-rate", "0");
                // Back at its own rate first (the graph may keep the last
                // one a while: then the change below changes less).
                waitFor([&] {
                    return output->describe().find("frames at 48000 Hz") != std::string::npos;
                });
                std::vector<float> across;
                std::thread recorder([&] { across = server.record(1.5); });
                std::this_thread::sleep_for(700ms);
                server.setting("clock.force-rate", "44100");
                recorder.join();
                gap = longestGap(across);
                if (gap <= 256) break;
            }
            EXPECT_LE(gap, 256) << output->describe();
        }
        ASSERT_TRUE(waitFor([&] {
            return output->describe().find("frames at 44100 Hz") != std::string::npos;
        })) << output->describe();
        // The graph settles at its new rate before the recorder joins it.
        std::this_thread::sleep_for(500ms);
        // A stream played at the graph's new rate unconverted would sound
        // 8.8 % sharp in every recording; the recorder itself (PipeWire 0.3
        // converting its own stream) errs by several per cent now and then,
        // more on a busy machine, so a recording off the pitch is taken again.
        std::vector<float> heard;
        double pitch = 0;
        for (int attempt = 0; attempt < 4; ++attempt) {
            heard = server.record(1.0, 44100);
            pitch = pitchOf(heard, 44100);
            if (std::abs(pitch - kPitch) <= kPitch * 0.04) break;
        }
        EXPECT_NEAR(pitch, kPitch, kPitch * 0.04);
        EXPECT_LE(longestGap(heard), 256) << output->describe();
    }
    server.setting("clock.force-rate", "0");
}

TEST_F(PipeWireOutputTest, ARenderLongerThanItsCycleCountsAsAnUnderrun) {
    Tone tone(48000);
    auto output = started(tone);
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(waitFor([&] { return output->playing() && output->bufferFrames() > 0; }));
    const int before = output->underruns();
    tone.stallOnce = true;
    EXPECT_TRUE(waitFor([&] { return output->underruns() > before; })) << output->describe();
    EXPECT_NE(output->describe().find("longest render"), std::string::npos);
}

TEST(PipeWireOutput, WithoutAServerNothingAnswersAndNamingItOutrightFails) {
    const NamedRemote none("/nonexistent/pipewire-0");
    EXPECT_FALSE(PipeWireOutput::ServerAnswers());
    auto opened = PipeWireOutput::Open({});
    EXPECT_FALSE(opened);
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "pipewire");
    DefaultMidiSystem system(settings);
    auto out = system.open(-1);
    EXPECT_FALSE(out);
    EXPECT_NE(out.message().find("PipeWire"), std::string::npos) << out.message();
}

}  // namespace
}  // namespace orvane
