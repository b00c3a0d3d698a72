// The built-in synthesizer on a real JACK server (jackd with the dummy
// backend, started by each test), in the client that holds Orvane's own
// ports.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <cmath>

#include "midi/jack_ports.h"
#include "platform/clock.h"
#include "sound/builtin_synth.h"
#include "sound/default_midi_system.h"
#include "sound/jack_audio_output.h"
#include "sound/synth_schedule.h"
#include "tests/support/jack_test.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/opened_output.h"
#include "tests/support/stall_retry.h"

namespace orvane {
namespace {

using test::RunUntil;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether a client other than "Orvane" itself has a port named after it
// ("Orvane-01"), or FluidSynth's own client is there.
bool SecondClient(const std::vector<std::string>& ports) {
    return std::any_of(ports.begin(), ports.end(), [](const std::string& p) {
        return p.rfind("Orvane-", 0) == 0 || p.rfind("fluidsynth", 0) == 0;
    });
}

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

constexpr float kAudible = 1e-3f;  // -60 dBFS

class JackSynthTest : public test::JackTest {
  protected:
    void SetUp() override {
        test::JackTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(synth.ensureLoaded("")) << "no General MIDI SoundFont installed";
    }
    bool startSynth(bool connect = false) {
        BuiltinSynth::AudioConfig config;
        config.driver = "jack";
        config.jackConnect = connect;
        return synth.startAudio(config);
    }
    // Plays a note on the synth and waits until the peer hears it.
    bool soundReachesPeer() {
        peer->listen();
        synth.send({kNoteOn, 72, 110, 3});
        const bool heard = RunUntil([&] { return Peak(peer->heard().samples) > kAudible; });
        synth.send({kNoteOff, 72, 0, 3});
        return heard;
    }
    bool messageReachesPeer(JackOwnPorts& own) {
        peer->take();
        own.send({kNoteOn, 61, 99, 3}, kDueNow);
        std::vector<test::JackPeer::Event> got;
        return RunUntil([&] {
            for (auto& e : peer->take()) got.push_back(std::move(e));
            return !got.empty();
        });
    }

    SteadyClock clock;
    BuiltinSynth synth{clock};
};

TEST_F(JackSynthTest, TheSynthSoundsOnTheClientThatHoldsTheOwnPorts) {
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "jack");
    settings.writeSetting("Orvane", "MIDI", "OWNPORTS", "jack");
    DefaultMidiSystem system(settings, clock);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr) << system.builtinSynth().audioError();
    const auto ports = peer->ports();
    for (const char* name : {"Orvane:out", "Orvane:in", "Orvane:left", "Orvane:right"}) {
        EXPECT_TRUE(Has(ports, name)) << name;
    }
    EXPECT_FALSE(SecondClient(ports));
    EXPECT_EQ(system.builtinSynth().sampleRate(), peer->sampleRate())
        << "the synth renders at the server's rate";
    ASSERT_NE(system.builtinSynth().audioOutput(), nullptr);
    EXPECT_EQ(system.builtinSynth().audioOutput()->bufferFrames(), 256);

    ASSERT_TRUE(peer->connect("Orvane:left", peer->audioName()));
    peer->listen();
    out->send(test::on(0, 72, 110), kDueNow);
    EXPECT_TRUE(RunUntil([&] { return Peak(peer->heard().samples) > kAudible; }));
    out.reset();
    EXPECT_TRUE(RunUntil([&] {
        const auto left = peer->ports();
        return std::none_of(left.begin(), left.end(),
                            [](const std::string& p) { return p.rfind("Orvane", 0) == 0; });
    })) << "the last holder closes the client";
}

// The own ports are held by the windows, the synth's output by the open
// device: each may go first, and the other plays on in the same client.
TEST_F(JackSynthTest, TheOwnPortsAndTheSynthComeAndGoInEitherOrder) {
    struct Case {
        const char* name;
        bool portsFirst;  // opened first
        bool portsLeave;  // closed first
    };
    const Case cases[] = {
        {"ports, synth; ports leave", true, true},
        {"ports, synth; synth leaves", true, false},
        {"synth, ports; ports leave", false, true},
        {"synth, ports; synth leaves", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<JackOwnPorts> own;
        if (c.portsFirst) own = JackOwnPorts::Open(clock);
        ASSERT_TRUE(startSynth()) << synth.audioError();
        if (!c.portsFirst) own = JackOwnPorts::Open(clock);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->outName(), "Orvane:out");
        EXPECT_TRUE(Has(peer->ports(), "Orvane:left"));
        EXPECT_FALSE(SecondClient(peer->ports()));

        if (c.portsLeave) {
            own.reset();
            EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:out"); }));
            ASSERT_TRUE(peer->connect("Orvane:left", peer->audioName()));
            EXPECT_TRUE(soundReachesPeer());
            synth.stopAudio();
        } else {
            synth.stopAudio();
            EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:left"); }));
            ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
            EXPECT_TRUE(own->alive());
            EXPECT_TRUE(messageReachesPeer(*own));
            own.reset();
        }
        EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:in"); }));
        EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:right"); }));
    }
}

TEST_F(JackSynthTest, TheOutputGoesToThePlaybackPortsUnlessTurnedOff) {
    struct Case {
        const char* name;
        const char* setting;  // JACKCONNECT; null: unset
        std::vector<std::string> left, right;
    };
    const Case cases[] = {
        {"by default", nullptr, {"system:playback_1"}, {"system:playback_2"}},
        {"JACKCONNECT=0", "0", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemorySettings settings;
        settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "jack");
        settings.writeSetting("Orvane", "MIDI", "OWNPORTS", "none");
        if (c.setting) settings.writeSetting("Orvane", "SYNTH", "JACKCONNECT", c.setting);
        DefaultMidiSystem system(settings, clock);
        auto out = test::Opened(system.open(-1));
        ASSERT_NE(out, nullptr) << system.builtinSynth().audioError();
        EXPECT_EQ(peer->connections("Orvane:left"), c.left);
        EXPECT_EQ(peer->connections("Orvane:right"), c.right);
    }
}

// JACK's own clock, so that a due time and a frame's time compare directly.
class JackTimeClock final : public Clock {
  public:
    double now() const override { return static_cast<double>(jack_get_time()) * 1e-6; }
};

// Onsets by energy rise: 32 samples with ten times the energy of the 10 ms
// before them, and a good part of the loudest attack's.
std::vector<size_t> FindOnsets(const std::vector<float>& x, int rate) {
    std::vector<double> sum(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) sum[i + 1] = sum[i] + double(x[i]) * x[i];
    const size_t window = 32, before = size_t(rate) / 100, refractory = size_t(rate) * 30 / 1000;
    const auto energy = [&](size_t from, size_t n) { return (sum[from + n] - sum[from]) / n; };
    double loudest = 0;
    for (size_t n = 0; n + window < x.size(); ++n) loudest = std::max(loudest, energy(n, window));
    std::vector<size_t> onsets;
    for (size_t n = before; n + window < x.size(); ++n) {
        if (energy(n, window) > 10 * energy(n - before, before) &&
            energy(n, window) > 0.05 * loudest) {
            onsets.push_back(n);
            n += refractory;
        }
    }
    return onsets;
}

// Where a series of notes landed in the peer's recording.
struct Landing {
    std::size_t onsets = 0;
    double late = 0;             // the first's frame time after its due time plus the latency
    std::vector<double> errors;  // each later one's distance from the first, less its due one
};

constexpr int kNotes = 8;
constexpr double kApart = 0.0937;  // no whole number of blocks or periods
constexpr int kClaves = 75;        // a sharp attack and a short ring

// The schedule's tests, on a synth whose clock is JACK's own.
class JackScheduleTest : public JackSynthTest {
  protected:
    void SetUp() override {
        JackSynthTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(timed.ensureLoaded(""));
        BuiltinSynth::AudioConfig config;
        config.driver = "jack";
        config.jackConnect = false;
        ASSERT_TRUE(timed.startAudio(config)) << timed.audioError();
        ASSERT_TRUE(peer->connect("Orvane:left", peer->audioName()));
        rate = peer->sampleRate();
    }

    // Schedules kNotes claves kApart apart from 0.1 s on and finds where
    // they land in what the peer hears.
    Landing playSeries() {
        peer->listen();
        const double first = jackClock.now() + 0.1;
        for (int i = 0; i < kNotes; ++i) timed.sendAt({0x99, kClaves, 127, 3}, first + i * kApart);
        const auto& sound = peer->heard();
        RunUntil(
            [&] { return peer->heard().samples.size() > size_t((0.4 + kNotes * kApart) * rate); });
        Landing landing;
        const auto onsets = FindOnsets(sound.samples, rate);
        landing.onsets = onsets.size();
        if (onsets.empty()) return landing;
        landing.late = peer->heardSeconds(sound.firstFrame + std::uint32_t(onsets[0])) - first -
                       SynthSchedule::kLatencySeconds;
        for (std::size_t i = 1; i < onsets.size(); ++i) {
            landing.errors.push_back(double(onsets[i] - onsets[0]) / rate - double(i) * kApart);
        }
        return landing;
    }

    // The first lands the schedule's latency after its due time, give or
    // take two periods: the synth renders a period ahead of the clock
    // reading that places the note, and the peer may run before Orvane in
    // the server's cycle and hear it a period later. The rest land as far
    // apart as their due times, to FluidSynth's block; the onsets are found
    // to a window of 32 samples.
    void expectOnTheirFrames(const Landing& landing) const {
        const double tolerance = double(SynthSchedule::kBlockFrames + 32) / rate;
        const double period = 256.0 / rate;
        ASSERT_EQ(landing.onsets, std::size_t(kNotes));
        EXPECT_GE(landing.late, -tolerance);
        EXPECT_LE(landing.late, 2 * period + tolerance);
        for (size_t i = 0; i < landing.errors.size(); ++i) {
            EXPECT_LE(std::abs(landing.errors[i]), tolerance) << "note " << i + 1;
        }
    }

    // A series that met an xrun it did not cause is played again; with
    // `stallFirst` the server is held still for 200 ms before each.
    void expectTriesOnTheirFrames(bool stallFirst) {
        Landing landing;
        std::string stalls;
        if (!test::UntilNotStalled(
                [&] {
                    if (stallFirst) {
                        // A reading of the clock before the stall, on time.
                        timed.sendAt({0x89, kClaves, 0, 3}, jackClock.now());
                        QThread::msleep(50);
                        const int before = peer->xruns();
                        server->stall(std::chrono::milliseconds(200));
                        RunUntil([&] { return peer->xruns() > before; });
                        QThread::msleep(300);  // the server catches up
                    }
                    const int xruns = peer->xruns();
                    const int late = timed.schedule().lateCount();
                    landing = playSeries();
                    if (timed.schedule().lateCount() != late) {
                        return test::Stall{true, "the notes were placed after their moment"};
                    }
                    return test::StallIf(peer->xruns() != xruns, "the server reported an xrun");
                },
                stalls)) {
            GTEST_SKIP() << stalls;
        }
        expectOnTheirFrames(landing);
    }

    JackTimeClock jackClock;
    BuiltinSynth timed{jackClock};
    int rate = 0;
};

// Notes placed at due times land on the server's frames as far apart as
// their due times: a synth that rendered at another rate than the server's
// would stray by milliseconds.
TEST_F(JackScheduleTest, AScheduledNoteLandsOnTheFrameOfItsDueTime) {
    expectTriesOnTheirFrames(false);
}

// A stall of the machine moves the server's frames against the clock (an
// xrun): notes placed after it land on the frames of their due times at
// once, not a stall late.
TEST_F(JackScheduleTest, AfterAnXrunTheNextNotesLandOnTheFramesOfTheirDueTimes) {
    expectTriesOnTheirFrames(true);
}

}  // namespace
}  // namespace orvane
