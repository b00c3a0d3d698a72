// orvane-song's rendering speed, as a multiple of real time: takes of two
// minutes recorded by the Composer itself, one in each of its five patterns,
// with a scripted hand on the pad; then a busy song of two minutes, denser
// than any pattern, as a heavier case. Each is rendered through the built-in
// synthesizer into memory (the synthesizer and the placing of events alone)
// and into a WAV file as `orvane-song wav` writes it. Also the time of the
// MIDI export, the peak level, how many voices sound, and what the voice
// limit takes away from the sound.
//   bench_songtool [SECONDS | SONG.ovs]   (only the busy song, or only the file)
#include <fluidsynth.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "composer/composer.h"
#include "composer/take.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/number_text.h"
#include "settings/ini_settings_store.h"
#include "song/replacing_file.h"
#include "song/smf_export.h"
#include "song/song_file.h"
#include "song/song_reader.h"
#include "song/song_render.h"
#include "song/wav_writer.h"
#include "sound/builtin_synth.h"
#include "tests/support/capture_midi.h"

namespace {

using namespace orvane;

// Steps of an eighth of a beat (62.5 ms), as the Composer plays them, after
// its "Standard" pattern: the pad strikes the chord on every beat, the steel
// drums an octave above on every eighth note, the bass the root on every beat,
// hi-hat on eighths, bass drum and snare on the beats, a crash every four
// bars, and a melody note on every eighth; the chord changes every bar.
std::string busySong(double seconds) {
    constexpr double kStep = 60.0 / 120 / 8;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int melody[8] = {72, 74, 76, 79, 76, 74, 72, 67};
    std::string text;
    const auto on = [&](double t, int channel, int program, int note, int velocity) {
        text += SongOnLine(FormatTimeText(t, "."), channel, program, note, velocity) + "\r\n";
    };
    const auto off = [&](double t, int channel, int note) {
        text += SongOffLine(FormatTimeText(t, "."), channel, note) + "\r\n";
    };
    const int steps = static_cast<int>(seconds / kStep);
    for (int step = 0; step < steps; ++step) {
        const double t = step * kStep;
        const int* chord = chords[step / 32 % 4];
        const int* before = chords[(step + 124) / 32 % 4];  // four steps earlier
        if (step % 4 == 0) {
            off(t, 9, 42);
            on(t, 9, 1, 42, step % 8 == 0 ? 100 : 70);
            for (int v = 0; v < 3; ++v) {
                if (step > 0) off(t, 7, before[v] + 12);
                on(t, 7, 114, chord[v] + 12, 60);
            }
            if (step > 0) off(t, 1, melody[(step / 4 + 7) % 8]);
            on(t, 1, 81, melody[step / 4 % 8], 127);
        }
        if (step % 16 == 8) on(t, 9, 1, 38, 100);
        if (step % 16 == 0) on(t, 9, 1, 35, 100);
        if (step % 128 == 0) on(t, 9, 1, 49, 100);
        if (step % 8 == 0) {
            const int* last = chords[(step + 120) / 32 % 4];  // a beat earlier
            for (int v = 0; v < 3; ++v) {
                if (step > 0) off(t, 8, last[v]);
                on(t, 8, 94, chord[v], 80);
            }
            on(t, 6, 39, chord[0] - 24, 96);
        }
        if (step % 8 == 7) off(t, 6, chord[0] - 24);
    }
    return text;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Timing {
    double wall, cpu;
};

template <typename Work>
Timing timed(Work work) {
    const double w0 = wallSeconds(), c0 = bench::ProcessCpuSeconds();
    work();
    return {wallSeconds() - w0, bench::ProcessCpuSeconds() - c0};
}

// A clock that jumps from deadline to deadline, so that a take of minutes is
// recorded at once.
class JumpingClock final : public Clock {
  public:
    double now() const override { return now_; }
    void set(double t) { now_ = t; }

  private:
    double now_ = 1000.0;
};

// Moves the jumping clock to each deadline and lets the hand act.
class HandPump final : public EventPump {
  public:
    HandPump(JumpingClock& clock, std::function<void(double)> hand)
        : clock_(clock), hand_(std::move(hand)) {}
    void yield() override { hand_(clock_.now()); }
    void waitUntil(double deadline) override {
        clock_.set(std::max(clock_.now(), deadline) + 1e-6);
        hand_(clock_.now());
    }

  private:
    JumpingClock& clock_;
    std::function<void(double)> hand_;
};

// The middle angle of each chord's sector on the pad, over the pad's own
// range of angles (a quarter turn back from the right to 4.27).
std::array<float, kChordCount> chordAngles() {
    std::array<double, kChordCount> sum{}, count{};
    for (double angle = -1.57; angle < 4.27; angle += 0.001) {
        const auto chord = static_cast<size_t>(ChordForAngle(static_cast<float>(angle)));
        sum[chord] += angle;
        count[chord] += 1;
    }
    std::array<float, kChordCount> middle{};
    for (size_t c = 0; c < middle.size(); ++c) {
        middle[c] = static_cast<float>(count[c] > 0 ? sum[c] / count[c] : 0);
    }
    return middle;
}

// Records a take of `seconds` in `pattern` at tempo 120 and saves it to
// `path`: a bar of each chord of a I-V-vi-IV-ii-V progression, the melody
// pressed through the first three and a half beats of each bar, moving to a
// new distance on every beat.
bool recordTake(int pattern, double seconds, const std::string& path,
                const std::string& configFolder) {
    JumpingClock clock;
    IniSettingsStore settings(configFolder);
    bench::SilentDialogs dialogs(path, true);
    CaptureMidiSystem system(clock, {"capture"});
    modMidiControl control(system, settings);
    const std::array<float, kChordCount> angles = chordAngles();
    for (int c = 0; c < kChordCount; ++c) {
        if (ChordForAngle(angles[static_cast<size_t>(c)]) != c) return false;
    }
    const int progression[] = {0, 4, 5, 3, 1, 4};
    const float distances[] = {70, 110, 150, 90, 130, 170, 100, 60};
    constexpr double kBar = 2.0, kBeat = 0.5;

    Composer* composer = nullptr;
    double start = 0;
    int lastBeat = -1;
    bool pressed = false, stopped = false;
    HandPump pump(clock, [&](double now) {
        if (composer == nullptr || !composer->Playing || stopped) return;
        const double e = now - start;
        if (e >= seconds) {
            stopped = true;
            if (pressed) composer->MouseUp(kLeftButton, 0, 0);
            composer->StopPerformance();
            return;
        }
        const int beat = static_cast<int>(e / kBeat);
        const bool hold = std::fmod(e, kBar) < kBar - kBeat / 2;
        if (beat != lastBeat || hold != pressed) {
            const int bar = static_cast<int>(e / kBar);
            const float angle = angles[static_cast<size_t>(progression[bar % 6])];
            const float d = distances[beat % 8];
            const float x = 200 + d * std::cos(angle), y = 200 + d * std::sin(angle);
            composer->MouseMove(x, y);
            if (hold && !pressed) composer->MouseDown(kLeftButton, x, y);
            if (!hold && pressed) composer->MouseUp(kLeftButton, x, y);
            pressed = hold;
            lastBeat = beat;
        }
    });
    Composer c(ComposerServices{control, settings, dialogs, clock, pump, ORVANE_SOURCE_DATA, "."});
    composer = &c;
    c.Load();
    for (int i = 0; i < pattern; ++i) {
        c.KeyDown(kKeyRight);
        c.KeyUp(kKeyRight);
    }
    start = clock.now();
    c.StartRecordMode();
    return stopped && c.take.TakeLineCount > 0;
}

struct Speed {
    double memoryWall, memoryCpu, fileWall, fileCpu;
    double voicesAverage;
    int voicesMax;
    float peak;
};

// Renders the song three times into memory and three times into a WAV file.
Speed measure(const EventTable& events, BuiltinSynth& synth, const QTemporaryDir& dir) {
    constexpr int kRuns = 3;
    const double audioSeconds =
        static_cast<double>(PlanRender(events, synth.sampleRate()).totalFrames) /
        synth.sampleRate();
    std::vector<double> memoryWall, memoryCpu, fileWall, fileCpu;
    float peak = 0;
    double voiceSum = 0;
    int voiceMax = 0, pieces = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Timing memory = timed([&] {
            RenderSong(events, synth, [&](const float* audio, int frames) {
                for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::fabs(audio[i]));
                const int voices = fluid_synth_get_active_voice_count(synth.synth());
                voiceSum += voices;
                voiceMax = std::max(voiceMax, voices);
                ++pieces;
                return true;
            });
        });
        memoryWall.push_back(audioSeconds / memory.wall);
        memoryCpu.push_back(audioSeconds / memory.cpu);

        const Timing file = timed([&] {
            ReplacingFile out(dir.filePath("bench.wav").toStdString());
            WavWriter wav(out, synth.sampleRate());
            const bool done = RenderSong(events, synth, [&](const float* audio, int frames) {
                return wav.write(audio, frames);
            });
            if (!done || !wav.close() || !out.commit()) {
                std::fprintf(stderr, "writing the WAV file failed: %s\n", out.error().c_str());
                std::exit(1);
            }
        });
        fileWall.push_back(audioSeconds / file.wall);
        fileCpu.push_back(audioSeconds / file.cpu);
    }
    return {bench::Percentile(memoryWall, 0.5),
            bench::Percentile(memoryCpu, 0.5),
            bench::Percentile(fileWall, 0.5),
            bench::Percentile(fileCpu, 0.5),
            voiceSum / pieces,
            voiceMax,
            peak};
}

double dbfs(double level) {
    return 20 * std::log10(std::max(level, 1e-12));
}

// What the synthesizer's voice limit takes away: the song rendered on two
// fresh synths, one as the program makes it and one without the limit. The
// difference between the two is what was cut: its loudest sample, and how
// far it stays under the music at its loudest moment (50 ms windows, RMS).
struct VoiceCut {
    double differencePeak;
    double worstRatio;
    int voicesUnlimited;
};

std::vector<float> renderAll(const EventTable& events, BuiltinSynth& synth, int& mostVoices) {
    std::vector<float> audio;
    RenderSong(events, synth, [&](const float* samples, int frames) {
        audio.insert(audio.end(), samples, samples + 2 * frames);
        mostVoices = std::max(mostVoices, fluid_synth_get_active_voice_count(synth.synth()));
        return true;
    });
    return audio;
}

VoiceCut measureVoiceCut(const EventTable& events) {
    const SteadyClock clock;
    BuiltinSynth limited(clock), unlimited(clock);
    if (!limited.ensureLoaded("") || !unlimited.ensureLoaded("")) return {0, 0, 0};
    fluid_synth_set_polyphony(unlimited.synth(), 1024);
    int voicesLimited = 0, voicesUnlimited = 0;
    const std::vector<float> cut = renderAll(events, limited, voicesLimited);
    const std::vector<float> full = renderAll(events, unlimited, voicesUnlimited);
    const size_t window = 2 * static_cast<size_t>(limited.sampleRate() / 20);
    double peak = 0, worst = 0;
    for (size_t start = 0; start + window <= std::min(cut.size(), full.size()); start += window) {
        double music = 0, difference = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double d = double(cut[i]) - full[i];
            peak = std::max(peak, std::fabs(d));
            difference += d * d;
            music += double(full[i]) * full[i];
        }
        if (music > 0) worst = std::max(worst, std::sqrt(difference / music));
    }
    return {peak, worst, voicesUnlimited};
}

void printRow(const char* name, double audioSeconds, const Speed& s, const VoiceCut& cut) {
    std::printf(
        "%-10s %6.1f s %7.1f x %7.1f x %7.1f x %7.1f x %6.1f dBFS %5.1f / %3d %4d %6.1f dBFS "
        "%5.1f dB\n",
        name, audioSeconds, s.memoryWall, s.memoryCpu, s.fileWall, s.fileCpu, dbfs(s.peak),
        s.voicesAverage, s.voicesMax, cut.voicesUnlimited, dbfs(cut.differencePeak),
        dbfs(cut.worstRatio));
}

double audioSecondsOf(const EventTable& events, const BuiltinSynth& synth) {
    return static_cast<double>(PlanRender(events, synth.sampleRate()).totalFrames) /
           synth.sampleRate();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    QTemporaryDir dir;
    // Offline, the render may use every core.
    const SteadyClock clock;
    BuiltinSynth synth(clock,
                       static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    if (!synth.ensureLoaded("")) {
        std::fprintf(stderr, "no General MIDI SoundFont\n");
        return 1;
    }
    std::printf(
        "SoundFont %s, %u cores; rendering speed as a multiple of real time, wall clock\n"
        "and per CPU second, median of 3; peak level; voices sounding, average / most,\n"
        "and the most without the voice limit; what the limit takes away: its peak, and\n"
        "its level against the music at the worst moment (RMS in 50 ms windows)\n",
        BuiltinSynth::FindSoundFont("").c_str(), std::thread::hardware_concurrency());
    std::printf("%-10s %8s %9s %9s %9s %9s %11s %11s %4s %11s %8s\n", "song", "audio", "memory",
                "per CPU", "WAV file", "per CPU", "peak", "voices", "free", "cut", "under");

    if (what.empty()) {
        double audioTotal = 0, wallTotal = 0, cpuTotal = 0;
        float loudest = 0;
        for (int pattern = 0; pattern < kPatternCount; ++pattern) {
            const std::string path = dir.filePath("take.ovs").toStdString();
            if (!recordTake(pattern, 120, path, dir.path().toStdString())) {
                std::fprintf(stderr, "recording the %s take failed\n",
                             kPatternNames[static_cast<size_t>(pattern)].c_str());
                return 1;
            }
            const Result<SongReadResult> take = ReadSongFile(path, ".");
            if (!take || take->events.EventCount == 0 || !take->rejected.empty()) {
                std::fprintf(stderr, "the recorded take does not read back: %s\n",
                             take.message().c_str());
                return 1;
            }
            const Speed s = measure(take->events, synth, dir);
            const double audio = audioSecondsOf(take->events, synth);
            printRow(kPatternNames[static_cast<size_t>(pattern)].c_str(), audio, s,
                     measureVoiceCut(take->events));
            audioTotal += audio;
            wallTotal += audio / s.fileWall;
            cpuTotal += audio / s.fileCpu;
            loudest = std::max(loudest, s.peak);
        }
        std::printf(
            "takes of the five patterns to WAV files: %.1f x real time, %.1f x per CPU "
            "second (target: at least 50); loudest peak %.1f dBFS (target: at most -1)\n",
            audioTotal / wallTotal, audioTotal / cpuTotal, dbfs(loudest));
    }

    const bool isFile = what.ends_with(".ovs");
    const Result<SongReadResult> read =
        isFile ? ReadSongFile(what, UserDecimalPoint())
               : ReadSongText(busySong(what.empty() ? 120 : std::atof(what.c_str())), ".");
    if (!read || read->events.EventCount == 0) {
        std::fprintf(stderr, "no song: %s\n", read.message().c_str());
        return 1;
    }
    const SongReadResult& song = *read;
    printRow(isFile ? "file" : "busy", audioSecondsOf(song.events, synth),
             measure(song.events, synth, dir), measureVoiceCut(song.events));

    std::vector<double> midiMs;
    for (int run = 0; run < 3; ++run) {
        const Timing midi = timed([&] {
            ReplacingFile out(dir.filePath("bench.mid").toStdString());
            out.write(SongToSmf(song.events, "bench"));
            // A failure would show in the time only; the export's tests check it.
            static_cast<void>(out.commit());
        });
        midiMs.push_back(midi.wall * 1000);
    }
    std::printf("MIDI export of the %s song (%d events): %.2f ms (median of 3)\n",
                isFile ? "file's" : "busy", song.events.EventCount, bench::Percentile(midiMs, 0.5));
    return 0;
}
