// Plays the Composer's accompaniment ("Standard", tempo 120) in real time
// with Orvane's own ports on a JACK server of its own (jackd, dummy backend,
// 48 kHz, 256 frames a period), while another JACK client records Orvane:out
// as a recording program would: each event at its cycle's first frame plus
// its offset. Twice: with each message on the frame of its due time plus the
// latency, as the program sends, and, for comparison, with each message at
// the start of the period that takes it up. Prints how far the drum hits
// stray from a steady grid of steps fitted to them, the clocks a second, and
// first the machine's timer floor.
//
// Usage: bench_own_port [seconds per run, default 10] [--period FRAMES]
//                       [--own-port-only]
//   --own-port-only  sends to Orvane:out alone, without the built-in
//                    synthesizer (whose "file" driver otherwise runs beside)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/own_port_rig.h"

namespace {

using namespace orvane;
using Placement = bench::OwnPortRig::Placement;

struct Figures {
    size_t drumSteps = 0;
    double sdMs = 0, maxMs = 0;
    double stepMs = 0;  // the fitted grid's step, in the recorder's frames
    double clocksPerSecond = 0;
    bool startFirst = false, stopLast = false;
    int late = 0, dropped = 0;
};

bool IsDrumHit(const test::JackPeer::Event& e) {
    return e.bytes.size() == 3 && e.bytes[0] == 0x99 && e.bytes[2] > 0;
}

// The drum hits of each step (they share a frame, or lie within a period),
// fitted to a grid frame = a + b * step by least squares.
void FitDrumGrid(const std::vector<test::JackPeer::Event>& events, int rate, double stepSeconds,
                 Figures& f) {
    std::vector<double> frames;
    for (const auto& e : events) {
        if (!IsDrumHit(e)) continue;
        const double frame = static_cast<double>(e.frame);
        if (frames.empty() || frame - frames.back() > stepSeconds * rate / 2) {
            frames.push_back(frame);
        }
    }
    f.drumSteps = frames.size();
    if (frames.size() < 3) return;
    const double stepFrames = stepSeconds * rate;
    std::vector<double> steps;
    steps.reserve(frames.size());
    for (double fr : frames) steps.push_back(std::round((fr - frames.front()) / stepFrames));
    const double n = static_cast<double>(frames.size());
    double meanK = 0, meanF = 0;
    for (size_t i = 0; i < frames.size(); ++i) meanK += steps[i] / n, meanF += frames[i] / n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        sxy += (steps[i] - meanK) * (frames[i] - meanF);
        sxx += (steps[i] - meanK) * (steps[i] - meanK);
    }
    const double b = sxy / sxx, a = meanF - b * meanK;
    double squares = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double ms = (frames[i] - (a + b * steps[i])) * 1000.0 / rate;
        squares += ms * ms;
        f.maxMs = std::max(f.maxMs, std::abs(ms));
    }
    f.sdMs = std::sqrt(squares / n);
    f.stepMs = b * 1000.0 / rate;
}

void CountClock(const std::vector<test::JackPeer::Event>& events, int rate, Figures& f) {
    auto is = [](const test::JackPeer::Event& e, std::uint8_t status) {
        return e.bytes.size() == 1 && e.bytes[0] == status;
    };
    if (events.empty()) return;
    f.startFirst = is(events.front(), kMidiStart);
    const auto stop =
        std::find_if(events.begin(), events.end(), [&](const auto& e) { return is(e, kMidiStop); });
    f.stopLast = stop != events.end() &&
                 std::none_of(stop, events.end(), [](const auto& e) { return IsDrumHit(e); });
    if (stop == events.end()) return;
    const auto clocks =
        std::count_if(events.begin(), stop, [&](const auto& e) { return is(e, kMidiClock); });
    const double seconds = static_cast<double>(stop->frame - events.front().frame) / rate;
    if (seconds > 0) f.clocksPerSecond = static_cast<double>(clocks) / seconds;
}

Figures Perform(Placement placement, double seconds, bool ownPortOnly, const Clock& clock) {
    bench::OwnPortRig rig(clock, placement, ownPortOnly);
    Composer& composer = rig.composer();
    Figures f;
    if (!rig.ready()) {
        std::fprintf(stderr, "no JACK client\n");
        return f;
    }
    const double start = clock.now();
    composer.onDraw = [&] {
        if (clock.now() - start > seconds) composer.StopPerformance();
    };
    composer.StartFreeMode();
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto events = rig.recorder().take();
    FitDrumGrid(events, rig.recorder().sampleRate(), 60.0 / 120 / 8, f);
    CountClock(events, rig.recorder().sampleRate(), f);
    f.late = rig.ports().lateCount();
    f.dropped = rig.ports().droppedCount();
    return f;
}

void Print(const char* how, const Figures& f) {
    std::printf("%-13s %5zu   %6.3f   %6.3f   %8.4f   %6.2f   %-5s  %-5s  %4d  %4d\n", how,
                f.drumSteps, f.sdMs, f.maxMs, f.stepMs, f.clocksPerSecond,
                f.startFirst ? "yes" : "NO", f.stopLast ? "yes" : "NO", f.late, f.dropped);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 10.0;
    int period = 256;
    bool ownPortOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
            period = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--own-port-only") == 0) {
            ownPortOnly = true;
        } else {
            seconds = std::atof(argv[i]);
        }
    }
    SteadyClock clock;
    const auto server = bench::StartJackAndPrintFloor(clock, period);
    if (!server) return 1;
    std::printf(
        "JACK dummy backend, 48000 Hz, period %d frames (%.2f ms); Composer \"Standard\", "
        "tempo 120, %.0f s per run, %s\n",
        period, period * 1000.0 / 48000, seconds,
        ownPortOnly ? "own port alone" : "built-in synthesizer (file driver) beside");
    std::printf("drum hits against a fitted grid of steps, as frames Orvane:out's recorder got:\n");
    std::printf(
        "placement     steps    sd ms   max ms    step ms  clock/s  Start  Stop   late  lost\n");
    const Figures due = Perform(Placement::DueFrame, seconds, ownPortOnly, clock);
    Print("due frame", due);
    const Figures periodStart = Perform(Placement::PeriodStart, seconds, ownPortOnly, clock);
    Print("period start", periodStart);
    const bool met = due.drumSteps > 0 && due.sdMs <= 0.2 && due.maxMs <= 0.5;
    std::printf("target (due frame: sd <= 0.2 ms, max <= 0.5 ms): %s\n", met ? "met" : "missed");
    return 0;
}
