#include "sound/synth_schedule.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "sound/builtin_synth.h"
#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"

namespace orvane {
namespace {

constexpr int kRate = 44100;
constexpr double kBlockSeconds = double(SynthSchedule::kBlockFrames) / kRate;
constexpr double kLatency = SynthSchedule::kLatencySeconds;

ShortMessage message(int kind, int channel, int data1, int data2) {
    return *UnpackShortMessage(PackShortMessage(kind, channel, data1, data2));
}

// --- The clock mapping, fed with the readings that a bursty audio thread gives.

struct MapCase {
    const char* name;
    // Where rendering stands at clock time t (seconds from the start).
    std::function<double(double)> rendered;
    // Where the mapping should put clock time t: on the rendering itself, or
    // (for a passing stall) on its steady course.
    std::function<double(double)> settled;
    double checkFrom;  // seconds
    double tolerance;  // seconds
};

TEST(SynthClockMap, FollowsTheRenderingWithoutJitterOrDrift) {
    const auto steady = [](double t) { return t; };
    const auto fast = [](double t) { return t * 1.0002; };
    const auto slow = [](double t) { return t * 0.9998; };
    const auto fallsBehind = [](double t) { return t < 20 ? t : t - 0.04; };
    const auto stalls = [](double t) { return t >= 20 && t < 20.1 ? 20.0 : t; };
    const MapCase cases[] = {
        {"steady", steady, steady, 1.0, 0.25e-3},
        {"sound card 200 ppm fast", fast, fast, 10.0, 0.6e-3},
        {"sound card 200 ppm slow", slow, slow, 10.0, 0.6e-3},
        {"falls 40 ms behind at 20 s", fallsBehind, fallsBehind, 21.0, 0.3e-3},
        {"stalls for 100 ms at 20 s, then catches up", stalls, steady, 1.0, 0.3e-3},
    };
    for (const auto& c : cases) {
        SynthClockMap map;
        const double start = 1000.0;
        double worst = 0;
        double worstAt = 0;
        for (int i = 0; i <= 6000; ++i) {
            const double t = i * 0.01;
            // The reading lags by up to a block: rendering moves in whole blocks.
            const double reading = std::floor(c.rendered(t) / kBlockSeconds) * kBlockSeconds;
            map.observe(start + t, reading);
            const double expected = c.settled(t) - kBlockSeconds / 2;
            const double error = std::abs(map.toRendered(start + t) - expected);
            if (t >= c.checkFrom && error > worst) {
                worst = error;
                worstAt = t;
            }
        }
        EXPECT_LE(worst, c.tolerance)
            << c.name << ": " << worst * 1e3 << " ms off at " << worstAt << " s";
    }
}

// --- Rendering in spans: what the render thread writes at a time.

class FixedClock final : public Clock {
  public:
    double now() const override { return 0; }
};

struct Rendered {
    // Each message's number and the frame at which it was applied.
    std::vector<std::pair<int, std::int64_t>> applied;
    // Each write as [from, to) in frames since the start.
    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
};

// Waiting messages at `frames` (note numbers count them), rendered `total`
// frames in calls of `chunk`.
Rendered renderInChunks(const std::vector<std::int64_t>& frames, int chunk, int total) {
    FixedClock clock;
    SynthSchedule schedule(clock, kRate);
    Rendered r;
    std::int64_t position = 0, callStart = 0;
    const auto apply = [&](const ShortMessage& m) { r.applied.emplace_back(m.data1, position); };
    const auto write = [&](int offset, int count) {
        EXPECT_EQ(callStart + offset, position) << "the writes leave a gap";
        r.writes.emplace_back(position, position + count);
        position += count;
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        schedule.add(message(kNoteOn, 0, static_cast<int>(i), 100), frames[i], apply);
    }
    for (int done = 0; done < total; done += chunk) {
        callStart = position;
        schedule.render(std::min(chunk, total - done), apply, write);
    }
    return r;
}

// Each write runs on to the end of the call or to the start of the block
// before which a message is applied: a synth that renders on several threads
// pays for every write. Each message is still applied just before the block
// that holds its frame, exactly as when every block is written alone.
TEST(SynthScheduleRender, WritesWholeSpansBetweenMessagesAndPlacesThemAsBlockByBlock) {
    const std::vector<std::int64_t> frames = {0, 10, 63, 64, 65, 200, 1000, 1000, 1023, 5000, 9000};
    constexpr int kTotal = 10000;
    const Rendered byBlock = renderInChunks(frames, SynthSchedule::kBlockFrames, kTotal);
    for (const int chunk : {64, 100, 441, 1024, 4096, 10000}) {
        SCOPED_TRACE(chunk);
        const Rendered spans = renderInChunks(frames, chunk, kTotal);
        EXPECT_EQ(spans.applied, byBlock.applied);
        std::set<std::int64_t> applyAt, callEnds;
        for (const auto& a : spans.applied) applyAt.insert(a.second);
        for (int end = chunk; end < kTotal; end += chunk) callEnds.insert(end);
        callEnds.insert(kTotal);
        int stopsShort = 0, runsPast = 0;
        for (const auto& [from, to] : spans.writes) {
            stopsShort += !applyAt.count(to) && !callEnds.count(to);
            const auto next = applyAt.upper_bound(from);
            runsPast += next != applyAt.end() && *next < to;
        }
        EXPECT_EQ(stopsShort, 0) << "writes that end where nothing is applied";
        EXPECT_EQ(runsPast, 0) << "writes past a message's block";
    }
    const Rendered whole = renderInChunks({}, 4096, 4096);
    EXPECT_EQ(whole.writes.size(), 1u) << "nothing waits: one write";
}

// --- The mapping by a sound server's frame clock (JACK), read by the render
// thread at the start of each period.

class SetClock final : public Clock {
  public:
    double now() const override { return t; }
    double t = 0;
};

struct ServerCase {
    const char* name;
    // When the server's k-th period (frames from 256 k) truly begins, and
    // when its callback tells the schedule it began (never earlier).
    std::function<double(int)> begins, woke;
};

TEST(SynthSchedule, FollowsTheServersFramesAcrossLateWakesAndTakesAnXrunAtOnce) {
    constexpr int kPeriod = 256, kServerRate = 48000, kXrunAt = 100, kPeriods = 200;
    constexpr double kSeconds = double(kPeriod) / kServerRate;
    const auto onTime = [](int k) { return k * kSeconds; };
    // The machine stood still 200 ms: the server dropped the frames meanwhile.
    const auto xrun = [](int k) { return k * kSeconds + (k >= kXrunAt ? 0.2 : 0); };
    const ServerCase cases[] = {
        {"on time", onTime, onTime},
        {"every other period begins 3 ms late", onTime,
         [](int k) { return k * kSeconds + (k % 2) * 0.003; }},
        // A period 30 ms late, and the hurried ones after it that catch up:
        // the frames keep their times.
        {"a period 30 ms late, then caught up", onTime,
         [](int k) {
             const double late = 0.030 - (k - kXrunAt) * (kSeconds - 0.0002);
             return k * kSeconds + (k >= kXrunAt ? std::max(late, 0.0) : 0);
         }},
        {"an xrun of 200 ms", xrun, xrun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetClock clock;
        SynthSchedule schedule(clock, kServerRate);
        double worst = 0;
        for (int k = 0; k < kPeriods; ++k) {
            clock.t = 1000 + c.woke(k);
            schedule.followServer(clock.t);
            schedule.render(
                kPeriod, [](const ShortMessage&) {}, [](int, int) {});
            // Placed in every period but the few that take an xrun over.
            if (k >= kXrunAt && k < kXrunAt + SynthSchedule::kServerJumpPeriods) continue;
            clock.t += 0.001;
            const double due = clock.t + 0.010;
            const std::int64_t frame = schedule.place(message(kNoteOn, 0, 60, 100), due);
            // Its moment on the server's frames, counted from this period.
            const double moment = due + kLatency - 1000;
            const double expected = k * kPeriod + (moment - c.begins(k)) * kServerRate;
            worst = std::max(worst, std::abs(double(frame) - expected) / kServerRate);
        }
        EXPECT_LE(worst, 0.0003) << worst * 1e3 << " ms off";
    }
}

// --- The synthesizer's real rendering, with a clock that reads the samples
// rendered so far (as a sound card's clock would).

class RenderedClock final : public Clock {
  public:
    double now() const override { return kStart + static_cast<double>(frames_) / kRate; }
    void advance(int frames) { frames_ += frames; }
    static constexpr double kStart = 500.0;

  private:
    long long frames_ = 0;
};

class OfflineSynth : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(synth.ensureLoaded("")) << "no General MIDI SoundFont installed";
        ASSERT_EQ(synth.sampleRate(), kRate);
    }

    // Renders and keeps the audio (mono), advancing the clock with it.
    void render(int frames) {
        std::vector<float> stereo(static_cast<size_t>(frames) * 2);
        synth.render(stereo.data(), frames);
        clock.advance(frames);
        for (int i = 0; i < frames; ++i) {
            audio.push_back(0.5f * (stereo[2 * size_t(i)] + stereo[2 * size_t(i) + 1]));
        }
    }
    void renderSeconds(double seconds, int chunk = SynthSchedule::kBlockFrames) {
        const int frames = static_cast<int>(std::lround(seconds * kRate));
        for (int done = 0; done < frames; done += chunk) render(chunk);
    }
    bool sounding() { return fluid_synth_get_active_voice_count(synth.synth()) > 0; }
    // Whether a key is down (a released note may still ring while it fades).
    bool held(int channel = -1) {
        std::vector<fluid_voice_t*> voices(64, nullptr);
        fluid_synth_get_voicelist(synth.synth(), voices.data(), int(voices.size()), -1);
        for (fluid_voice_t* v : voices) {
            if (v && fluid_voice_is_on(v) &&
                (channel < 0 || fluid_voice_get_channel(v) == channel)) {
                return true;
            }
        }
        return false;
    }

    RenderedClock clock;
    BuiltinSynth synth{clock};
    std::vector<float> audio;
};

// Onsets by energy rise: the next 32 samples carry ten times the energy of the
// 10 ms before them, and a good part of the loudest attack's.
std::vector<size_t> findOnsets(const std::vector<float>& x) {
    std::vector<double> sum(x.size() + 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i) sum[i + 1] = sum[i] + double(x[i]) * x[i];
    const size_t window = 32, before = kRate / 100, refractory = kRate * 30 / 1000;
    const auto energy = [&](size_t from, size_t n) { return (sum[from + n] - sum[from]) / n; };
    double loudest = 0;
    for (size_t n = 0; n + window < x.size(); ++n) loudest = std::max(loudest, energy(n, window));
    std::vector<size_t> onsets;
    for (size_t n = before; n + window < x.size(); ++n) {
        const double now = energy(n, window);
        if (now > 10 * energy(n - before, before) && now > 0.05 * loudest) {
            onsets.push_back(n);
            n += refractory;
        }
    }
    return onsets;
}

// A sharp attack and a short ring: one clean onset per note.
constexpr int kClaves = 75;

struct GridCase {
    const char* name;
    int chunkFrames;  // how much the audio thread renders at a time
};

TEST_F(OfflineSynth, NotesHandedOverLateOrEarlyLandOnTheirGrid) {
    // However much the audio thread renders at a time, and however late or
    // early the loop hands a note over (within the latency), the notes sound on
    // the grid of their due times, to FluidSynth's block.
    const GridCase cases[] = {
        {"32-frame periods", 32}, {"64-frame periods", 64}, {"100-frame periods", 100}};
    std::minstd_rand random(7);
    for (const auto& c : cases) {
        audio.clear();
        renderSeconds(0.05, c.chunkFrames);
        const double first = clock.now() + 0.05;
        constexpr int kNotes = 40;
        constexpr double kStep = 0.0625;
        std::vector<double> handover(kNotes);
        for (auto& h : handover) {
            const double jitter = (double(random() - random.min()) / (random.max() - random.min()));
            h = (jitter - 0.5) * 0.010;  // 5 ms early to 5 ms late
        }
        int next = 0;
        while (next < kNotes) {
            render(c.chunkFrames);
            while (next < kNotes && clock.now() >= first + next * kStep + handover[size_t(next)]) {
                synth.sendAt(message(kNoteOn, 9, kClaves, 127), first + next * kStep);
                ++next;
            }
        }
        renderSeconds(0.3, c.chunkFrames);

        const auto onsets = findOnsets(audio);
        ASSERT_EQ(onsets.size(), size_t(kNotes)) << c.name;
        std::vector<double> error(kNotes);
        double mean = 0;
        const double audioStart = clock.now() - double(audio.size()) / kRate;
        for (int i = 0; i < kNotes; ++i) {
            const double at = audioStart + double(onsets[size_t(i)]) / kRate;
            error[size_t(i)] = at - (first + i * kStep);
            mean += error[size_t(i)] / kNotes;
        }
        double variance = 0, worst = 0;
        for (double e : error) {
            variance += (e - mean) * (e - mean) / kNotes;
            worst = std::max(worst, std::abs(e - mean));
        }
        EXPECT_LE(std::sqrt(variance), 0.6e-3) << c.name;
        EXPECT_LE(worst, 1.5e-3) << c.name;
        // The grid sits one fixed latency (give or take a block) after the due times.
        EXPECT_NEAR(mean, kLatency, 2 * kBlockSeconds) << c.name;
    }
}

struct PlacementCase {
    const char* name;
    double due;       // relative to the handover; kDueNow for now
    double expected;  // when it sounds, relative to the handover
};

TEST_F(OfflineSynth, AMessageSoundsAtItsDueTimePlusTheLatencyAndNeverInThePast) {
    const PlacementCase cases[] = {
        {"due now: played at once, without the latency", kDueNow, 0.0},
        {"due long ago", -10.0, kLatency},
        {"due a little earlier", -0.004, kLatency - 0.004},
        {"due so late that its moment is being rendered", -kLatency + 0.0005, 0.0005},
        {"due later", 0.030, 0.030 + kLatency},
    };
    renderSeconds(0.05);
    for (const auto& c : cases) {
        synth.silence();
        renderSeconds(0.05);
        ASSERT_FALSE(sounding()) << c.name;
        const double handover = clock.now();
        const std::int64_t reached = synth.schedule().renderedFrames();
        synth.sendAt(message(kNoteOn, 0, 60, 100), c.due == kDueNow ? kDueNow : handover + c.due);
        if (c.due != kDueNow) {
            EXPECT_GT(synth.schedule().lastFrame(), reached) << c.name;
        }
        while (!sounding() && clock.now() < handover + 0.2) render(SynthSchedule::kBlockFrames);
        const double soundedAt = clock.now() - kBlockSeconds;
        EXPECT_NEAR(soundedAt - handover, c.expected, 2 * kBlockSeconds) << c.name;
    }
}

// A message due now skips the schedule, but never overtakes a message still
// waiting there on its channel: a note must not end before it starts.
TEST_F(OfflineSynth, AMessageDueNowNeverOvertakesOneWaitingOnItsChannel) {
    struct Case {
        const char* name;
        int waitingChannel;  // a note on scheduled 5 ms ahead on this channel
        bool heldAfter;      // channel 0's note after a note off due now
        double offSoundsBy;  // the held note ends within this time
    };
    const Case cases[] = {
        {"the same channel: the note off follows the note on", 0, false, 0.2},
        {"another channel: the note off goes at once", 9, false, 2 * kBlockSeconds},
    };
    renderSeconds(0.05);
    for (const auto& c : cases) {
        synth.silence();
        synth.sendAt(message(kNoteOn, 0, 60, 100), kDueNow);
        renderSeconds(0.05);
        ASSERT_TRUE(held(0)) << c.name;
        const double handover = clock.now();
        synth.sendAt(message(kNoteOn, c.waitingChannel, 60, 100), handover + 0.005);
        synth.sendAt(message(kNoteOn, 0, 60, 0), kDueNow);
        while (held(0) && clock.now() < handover + 0.2) render(SynthSchedule::kBlockFrames);
        EXPECT_LE(clock.now() - handover, c.offSoundsBy) << c.name;
        renderSeconds(0.1);
        EXPECT_EQ(held(0), c.heldAfter) << c.name << ": the note off overtook the note on";
        synth.sendAt(message(kNoteOn, c.waitingChannel, 60, 0), kDueNow);
        renderSeconds(0.02);
    }
}

struct OrderCase {
    const char* name;
    std::vector<ShortMessage> sent;  // all due at one moment, in this order
    bool apart;                      // handed over a block apart
    bool held;
    int program;  // of channel 0 afterwards
};

TEST_F(OfflineSynth, MessagesDueTogetherKeepTheOrderInWhichTheyWereSent) {
    const auto on = [](int note) { return message(kNoteOn, 0, note, 100); };
    const auto off = [](int note) { return message(kNoteOn, 0, note, 0); };
    const auto program = [](int p) { return message(kProgramChange, 0, p, 0); };
    const OrderCase cases[] = {
        {"a note ended as it starts", {on(60), off(60)}, false, false, 0},
        {"a note ended as it starts, handed over apart", {on(60), off(60)}, true, false, 0},
        {"a note ended and struck again", {off(60), on(60)}, false, true, 0},
        {"a chord struck and ended", {on(60), on(64), off(60), off(64)}, false, false, 0},
        {"two program changes", {program(40), program(7)}, false, false, 7},
        {"a voice that ends, changes program and starts again",
         {on(62), off(62), program(40), on(62), off(62), program(7)},
         false,
         false,
         7},
    };
    renderSeconds(0.05);
    for (const auto& c : cases) {
        synth.send(program(0));
        synth.silence();
        renderSeconds(0.05);
        const double due = clock.now() + 0.003;
        for (const auto& m : c.sent) {
            synth.sendAt(m, due);
            if (c.apart) render(SynthSchedule::kBlockFrames);
        }
        renderSeconds(0.1);
        EXPECT_EQ(held(), c.held) << c.name;
        int font = 0, bank = 0, preset = -1;
        fluid_synth_get_program(synth.synth(), 0, &font, &bank, &preset);
        EXPECT_EQ(preset, c.program) << c.name;
    }
}

TEST(BuiltinDevice, ClosingDropsWhatIsScheduledAndSilencesEveryNote) {
    QTemporaryDir dir;
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", (dir.path() + "/out.wav").toStdString());
    SteadyClock clock;
    DefaultMidiSystem system(settings, clock);
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr);
    out->send(PackShortMessage(kNoteOn, 0, 60, 100), kDueNow);
    out->send(PackShortMessage(kNoteOn, 9, 49, 127), clock.now() + 0.3);
    out.reset();

    // The audio driver has gone; whatever was still queued would now sound.
    BuiltinSynth& synth = system.builtinSynth();
    std::vector<float> stereo(2 * SynthSchedule::kBlockFrames);
    synth.render(stereo.data(), SynthSchedule::kBlockFrames);  // lets the silenced voices go
    for (int block = 0; block < kRate / SynthSchedule::kBlockFrames; ++block) {
        synth.render(stereo.data(), SynthSchedule::kBlockFrames);
        ASSERT_EQ(fluid_synth_get_active_voice_count(synth.synth()), 0) << "block " << block;
    }
}

}  // namespace
}  // namespace orvane
