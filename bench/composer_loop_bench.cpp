// Runs the Composer's performance loop in real time, with the shipped
// patterns and no screen, and measures how late each step's messages reach
// the MIDI output and how much of a core the loop takes. The same loop also
// runs as a pure spin (polling without ever waiting), for comparison.
//
// Usage: bench_composer_loop [seconds per run, default 10]
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "composer/composer.h"
#include "composer/screen/screen_input.h"
#include "platform/qt_event_pump.h"
#include "settings/ini_settings_store.h"
#include "tests/support/capture_midi.h"

namespace {

using namespace orvane;

// Delivers events but never waits: the loop then polls the clock flat out.
class SpinPump final : public EventPump {
  public:
    explicit SpinPump(EventPump& inner) : inner_(inner) {}
    void yield() override { inner_.yield(); }
    void waitUntil(double) override { inner_.yield(); }

  private:
    EventPump& inner_;
};

struct Figures {
    size_t steps = 0;
    size_t dropped = 0;  // steps not played, being more than 20 ms late
    double medianMs = 0, p99Ms = 0, maxMs = 0;
    double cpuShare = 0;  // of one core
};

// Median, p99 and max of lateness figures in ms.
Figures summarise(std::vector<double> lateMs) {
    Figures f;
    f.steps = lateMs.size();
    if (lateMs.empty()) return f;
    f.medianMs = bench::Percentile(lateMs, 0.5);
    f.p99Ms = bench::Percentile(lateMs, 0.99);
    f.maxMs = *std::max_element(lateMs.begin(), lateMs.end());
    return f;
}

Figures runPerformance(int tempo, double seconds, EventPump& pump, const Clock& clock,
                       SettingsStore& settings, bool drawScreen) {
    bench::SilentDialogs dialogs;
    CaptureMidiSystem system(clock, {"capture"});
    modMidiControl control(system, settings);
    Composer composer(
        ComposerServices{control, settings, dialogs, clock, pump, ORVANE_SOURCE_DATA, "."});
    composer.Load();
    composer.Tempo = tempo;

    const double wall0 = clock.now();
    const double cpu0 = bench::ProcessCpuSeconds();
    ComposerScreen screen;
    // As the window does when it loads: the cached layers are not built
    // during the first frames.
    if (drawScreen) screen.Prepare(kChordNames);
    Surface window(600, 400);
    // A step is at least 23.4 ms long, a frame 10 ms: without a drop the step
    // counter moves on by at most one from one frame to the next.
    size_t dropped = 0;
    int lastStep = 0;
    composer.onDraw = [&] {
        dropped += static_cast<size_t>(std::max(0, (composer.Step - lastStep + 32) % 32 - 1));
        lastStep = composer.Step;
        if (drawScreen)
            screen.DrawComposerScreen(ScreenInputOf(composer, control.MidiIsOpen()), window);
        if (clock.now() - wall0 > seconds) composer.StopPerformance();
    };
    composer.StartFreeMode();
    const double cpu = bench::ProcessCpuSeconds() - cpu0;
    const double wall = clock.now() - wall0;

    // A step is as late as the last of its messages.
    std::map<double, double> latenessByStep;
    for (const auto& s : system.sent()) {
        if (s.due == kDueNow) continue;
        double& late = latenessByStep[s.due];
        late = std::max(late, s.at - s.due);
    }
    std::vector<double> late;
    late.reserve(latenessByStep.size());
    for (const auto& [due, l] : latenessByStep) late.push_back(l * 1000.0);
    Figures f = summarise(std::move(late));
    f.dropped = dropped;
    f.cpuShare = cpu / wall;
    return f;
}

// The machine's own floor: how late a bare timerfd wait on CLOCK_MONOTONIC
// wakes, without Qt or the loop. Lateness above this is the loop's.
Figures bareTimerWaits(double seconds, const Clock& clock) {
    const int fd = timerfd_create(CLOCK_MONOTONIC, 0);
    std::vector<double> late;
    double deadline = clock.now() + 0.01;
    for (int i = 0; i < static_cast<int>(seconds / 0.01) && fd >= 0; ++i) {
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(deadline);
        spec.it_value.tv_nsec =
            static_cast<long>((deadline - static_cast<double>(spec.it_value.tv_sec)) * 1e9);
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        std::uint64_t expirations = 0;
        [[maybe_unused]] auto n = read(fd, &expirations, sizeof expirations);
        late.push_back((clock.now() - deadline) * 1000.0);
        deadline += 0.01;
    }
    if (fd >= 0) close(fd);
    return summarise(std::move(late));
}

void print(const char* how, int tempo, const Figures& f) {
    std::printf(
        "%-8s tempo %3d  steps %4zu  dropped %zu  lateness ms: median %.3f  p99 %.3f  "
        "max %.3f  cpu %5.1f %%\n",
        how, tempo, f.steps, f.dropped, f.medianMs, f.p99Ms, f.maxMs, f.cpuShare * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QTemporaryDir config;
    IniSettingsStore settings(config.path().toStdString());
    SteadyClock clock;
    QtEventPump waiting;
    SpinPump spinning(waiting);

    const Figures floor = bareTimerWaits(std::min(seconds, 5.0), clock);
    std::printf("bare timerfd waits: %zu  lateness ms: median %.3f  p99 %.3f  max %.3f\n\n",
                floor.steps, floor.medianMs, floor.p99Ms, floor.maxMs);

    bool met = true;
    for (int tempo : {120, 320}) {
        const Figures wait = runPerformance(tempo, seconds, waiting, clock, settings, false);
        const Figures spin = runPerformance(tempo, seconds, spinning, clock, settings, false);
        print("waiting", tempo, wait);
        print("spinning", tempo, spin);
        std::printf("cpu spinning / waiting: %.1f\n\n", spin.cpuShare / wait.cpuShare);
        met = met && wait.p99Ms <= 0.2 && wait.maxMs <= 2.0 && wait.cpuShare <= 0.10;
    }
    std::printf("target (waiting: p99 <= 0.2 ms, max <= 2 ms, cpu <= 10 %%): %s\n\n",
                met ? "met" : "missed");

    // The same loop drawing the Composer screen at every frame.
    bool metWithScreen = true;
    for (int tempo : {120, 320}) {
        const Figures f = runPerformance(tempo, seconds, waiting, clock, settings, true);
        print("screen", tempo, f);
        metWithScreen = metWithScreen && f.p99Ms <= 0.2 && f.cpuShare <= 0.25;
    }
    std::printf("target with the screen (p99 <= 0.2 ms, cpu <= 25 %%): %s\n",
                metWithScreen ? "met" : "missed");
    return 0;
}
