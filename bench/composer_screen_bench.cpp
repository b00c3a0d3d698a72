// Times DrawComposerScreen over a long run of frames as a performance
// changes them: the pointer circling and sweeping in and out over the pad and
// now and then over the buttons, the chord following it at every step, the
// marker easing, the count running, the tempo and the lamps changing.
//
//   bench_composer_screen [--frames N] [--plain] [--png FILE]
//
// --plain draws every step of every frame anew (the cost without the cached
// layers); --png saves the window of the last frame. Besides the wall-clock
// time it prints the thread's CPU time per frame, which leaves out the time
// the thread waited for a core on a busy machine.
#include <time.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "composer/composer.h"
#include "composer/screen/composer_screen.h"

namespace {

using orvane::ComposerScreenInput;

const orvane::screen::ChordNameList kNames{"C", "Dm", "Em", "F", "G", "Am", "Bm(b5)"};
const char* const kPatterns[] = {"Standard", "Funk", "Rock", "Ballad", "Metal"};

struct Options {
    int frames = 20000;
    bool plain = false;
    std::string png;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            o.frames = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--plain")) {
            o.plain = true;
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            o.png = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--plain] [--png FILE]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

// The pointer of frame f: round and round the pad, in and out, and every
// tenth second of each ten over the button column.
void MovePointer(int f, ComposerScreenInput& in) {
    double x, y;
    if (f % 1000 >= 900) {
        x = 556;
        y = 196 + (f % 100) * 2;
    } else {
        const double turn = f * 0.013;
        const double reach = 110 + 100 * std::sin(f * 0.0071);
        x = 200 + reach * std::cos(turn);
        y = 200 + reach * std::sin(turn);
    }
    in.PointerX = static_cast<int>(std::nearbyint(x));
    in.PointerY = static_cast<int>(std::nearbyint(y));
    const int dx = in.PointerX - orvane::kPadCentre, dy = in.PointerY - orvane::kPadCentre;
    in.PointerDistance = static_cast<int>(std::nearbyint(std::sqrt(double(dx * dx + dy * dy))));
    double angle = dx == 0 ? (dy > 0 ? 1.57 : -1.57) : std::atan(double(dy) / dx);
    if (dx < 0) angle += 3.14;
    in.PointerAngle = static_cast<float>(angle);
    in.HoverButton = orvane::ButtonAt(static_cast<float>(x), static_cast<float>(y));
}

// The sector under the pointer, taken over at the steps of a 120 bpm performance.
int ChordAt(const ComposerScreenInput& in) {
    if (in.PointerDistance <= 40 || in.PointerX > orvane::kPadWidth) return -1;
    const double degrees = in.PointerAngle * 180.0 / 3.14 + 90.0 + 360.0 / 14;
    return static_cast<int>(std::fmod(degrees + 720.0, 360.0) / (360.0 / 7));
}

ComposerScreenInput FrameInput(int f, ComposerScreenInput in) {
    MovePointer(f, in);
    if (f % 6 == 0) {
        const int chord = ChordAt(in);
        if (chord >= 0) in.CurrentChord = chord;
    }
    in.Tempo = 120 + (f / 50) % 80;
    in.PatternName = kPatterns[(f / 3000) % 5];
    in.ElapsedSeconds = static_cast<float>(f) * 0.01f;
    in.Playing = true;
    in.Recording = (f / 2000) % 2 == 1;
    in.MidiIsOpen = (f / 5000) % 4 != 3;
    return in;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const Options options = ParseOptions(argc, argv);

    std::mt19937 generator(20240601);
    orvane::ComposerScreen screen([&] { return std::generate_canonical<double, 32>(generator); });
    screen.setPlainDrawing(options.plain);
    screen.Prepare(kNames);  // as the window does while it loads
    orvane::Surface window(600, 400);

    ComposerScreenInput in;
    in.ChordNames = kNames;
    std::vector<double> ms, cpu;
    ms.reserve(options.frames);
    cpu.reserve(options.frames);
    for (int f = 0; f < options.frames; ++f) {
        in = FrameInput(f, in);
        const double c0 = ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        screen.DrawComposerScreen(in, window);
        const auto t1 = std::chrono::steady_clock::now();
        cpu.push_back(ThreadCpuMs() - c0);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (!options.png.empty() && !window.image().save(QString::fromStdString(options.png))) {
        std::fprintf(stderr, "cannot write %s\n", options.png.c_str());
        return 1;
    }
    std::printf("DrawComposerScreen, %s, %d frames\n",
                options.plain ? "every step drawn anew" : "cached layers", options.frames);
    std::printf("               wall ms   cpu ms\n");
    std::printf("  first frame: %7.3f  %7.3f\n", ms.front(), cpu.front());
    std::printf("  median:      %7.3f  %7.3f\n", orvane::bench::Percentile(ms, 0.5),
                orvane::bench::Percentile(cpu, 0.5));
    std::printf("  p90:         %7.3f  %7.3f\n", orvane::bench::Percentile(ms, 0.9),
                orvane::bench::Percentile(cpu, 0.9));
    std::printf("  p99:         %7.3f  %7.3f\n", orvane::bench::Percentile(ms, 0.99),
                orvane::bench::Percentile(cpu, 0.99));
    std::printf("  max:         %7.3f  %7.3f\n", *std::max_element(ms.begin(), ms.end()),
                *std::max_element(cpu.begin(), cpu.end()));
    return 0;
}
