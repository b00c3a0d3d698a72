// orvane-song's rendering speed: a busy song of two minutes, shaped like a
// take of the Composer at 120 beats per minute, rendered through the built-in
// synthesizer, as a multiple of real time: into memory (the synthesizer and
// the placing of events alone), and into a WAV file as `orvane-song wav`
// writes it. Also the time of the MIDI export, and how many voices sound.
//   bench_songtool [SECONDS | SONG.ovs]
#include <fluidsynth.h>
#include <time.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "midi/builtin_synth.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "player/song_reader.h"
#include "tools/song/replacing_file.h"
#include "tools/song/smf_export.h"
#include "tools/song/song_render.h"
#include "tools/song/wav_writer.h"

namespace {

using namespace orvane;

class SongText {
  public:
    void on(double t, int channel, int program, int note, int velocity) {
        text_ += FormatTimeText(t, ".") + "\tON\t" + std::to_string(channel) + "\t" +
                 std::to_string(program) + "\t" + std::to_string(note) + "\t" +
                 std::to_string(velocity) + "\r\n";
    }
    void off(double t, int channel, int note) {
        text_ += FormatTimeText(t, ".") + "\tOFF\t" + std::to_string(channel) + "\t" +
                 std::to_string(note) + "\r\n";
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Steps of an eighth of a beat (62.5 ms), as the Composer plays them, after
// its "Standard" pattern: the pad strikes the chord on every beat, the steel
// drums an octave above on every eighth note, the bass the root on every beat,
// hi-hat on eighths, bass drum and snare on the beats, a crash every four
// bars, and a melody note on every eighth; the chord changes every bar.
std::string busySong(double seconds) {
    constexpr double kStep = 60.0 / 120 / 8;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int melody[8] = {72, 74, 76, 79, 76, 74, 72, 67};
    SongText song;
    const int steps = static_cast<int>(seconds / kStep);
    for (int step = 0; step < steps; ++step) {
        const double t = step * kStep;
        const int* chord = chords[step / 32 % 4];
        const int* before = chords[(step + 124) / 32 % 4];  // four steps earlier
        if (step % 4 == 0) {
            song.off(t, 9, 42);
            song.on(t, 9, 1, 42, step % 8 == 0 ? 100 : 70);
            for (int v = 0; v < 3; ++v) {
                if (step > 0) song.off(t, 7, before[v] + 12);
                song.on(t, 7, 114, chord[v] + 12, 60);
            }
            if (step > 0) song.off(t, 1, melody[(step / 4 + 7) % 8]);
            song.on(t, 1, 81, melody[step / 4 % 8], 127);
        }
        if (step % 16 == 8) song.on(t, 9, 1, 38, 100);
        if (step % 16 == 0) song.on(t, 9, 1, 35, 100);
        if (step % 128 == 0) song.on(t, 9, 1, 49, 100);
        if (step % 8 == 0) {
            const int* last = chords[(step + 120) / 32 % 4];  // a beat earlier
            for (int v = 0; v < 3; ++v) {
                if (step > 0) song.off(t, 8, last[v]);
                song.on(t, 8, 94, chord[v], 80);
            }
            song.on(t, 6, 39, chord[0] - 24, 96);
        }
        if (step % 8 == 7) song.off(t, 6, chord[0] - 24);
    }
    return song.text();
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
    double wall, cpu;
};

template <typename Work>
Timing timed(Work work) {
    const double w0 = wallSeconds(), c0 = cpuSeconds();
    work();
    return {wallSeconds() - w0, cpuSeconds() - c0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "120";
    constexpr int kRuns = 3;
    const bool isFile = what.ends_with(".ovs");
    const SongReadResult song = isFile ? ReadSongFile(what, UserDecimalPoint())
                                       : ReadSongText(busySong(std::atof(what.c_str())), ".");
    if (!song.read || song.events.EventCount == 0) {
        std::fprintf(stderr, "no song: %s\n", song.failure.c_str());
        return 1;
    }
    // Offline, the render may use every core.
    const SteadyClock clock;
    BuiltinSynth synth(clock,
                       static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    if (!synth.ensureLoaded("")) {
        std::fprintf(stderr, "no General MIDI SoundFont\n");
        return 1;
    }
    const double audioSeconds =
        static_cast<double>(PlanRender(song.events, synth.sampleRate()).totalFrames) /
        synth.sampleRate();
    std::printf("song: %d events, %.1f s of audio, SoundFont %s\n", song.events.EventCount,
                audioSeconds, BuiltinSynth::FindSoundFont("").c_str());

    std::vector<double> memoryWall, memoryCpu, fileWall, fileCpu, midiMs;
    float peak = 0;
    double voiceSum = 0;
    int voiceMax = 0, pieces = 0;
    QTemporaryDir dir;
    for (int run = 0; run < kRuns; ++run) {
        const Timing memory = timed([&] {
            RenderSong(song.events, synth, [&](const float* audio, int frames) {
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
            const bool done = RenderSong(song.events, synth, [&](const float* audio, int frames) {
                return wav.write(audio, frames);
            });
            if (!done || !wav.close() || !out.commit()) {
                std::fprintf(stderr, "writing the WAV file failed: %s\n", out.error().c_str());
                std::exit(1);
            }
        });
        fileWall.push_back(audioSeconds / file.wall);
        fileCpu.push_back(audioSeconds / file.cpu);

        const Timing midi = timed([&] {
            ReplacingFile out(dir.filePath("bench.mid").toStdString());
            out.write(SongToSmf(song.events, "bench"));
            out.commit();
        });
        midiMs.push_back(midi.wall * 1000);
    }
    std::printf(
        "render into memory: %6.1f x real time (wall, median of %d), %6.1f x per CPU second\n",
        median(memoryWall), kRuns, median(memoryCpu));
    std::printf(
        "render to WAV file: %6.1f x real time (wall, median of %d), %6.1f x per CPU second\n",
        median(fileWall), kRuns, median(fileCpu));
    std::printf("target: at least 50 x real time\n");
    std::printf("MIDI export:        %6.2f ms (median of %d)\n", median(midiMs), kRuns);
    std::printf("peak level:         %6.1f dBFS\n", 20 * std::log10(std::max(peak, 1e-9f)));
    std::printf("voices sounding:    %6.1f on average, %d at most\n", voiceSum / pieces, voiceMax);
    return 0;
}
