// The main menu's animation on the real clock and Qt's event loop: how often
// frames come and how evenly, what drawing one frame costs, and how much of a
// core the frame loop takes while it waits between frames.
#include <time.h>

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/qt_event_pump.h"
#include "shell/main_menu.h"

namespace {

using namespace orvane;

class NoShell final : public Shell {
  public:
    bool openUrl(const std::string&) override { return false; }
    bool startDetached(const std::string&, const std::vector<std::string>&) override {
        return false;
    }
    bool hasProgram(const std::string&) const override { return false; }
};

// The menu without a window: frames are drawn but shown nowhere.
class BenchHost final : public MenuHost {
  public:
    explicit BenchHost(const Clock& clock) : clock_(clock) {}
    bool runUpdateSchedule() override { return true; }
    void centreWindow() override {}
    void showWindow() override {}
    void setCaption(const std::string&) override {}
    void closeWindow() override {
        if (menu) menu->CloseRequest();
    }
    void frameReady() override { frames.push_back(clock_.now()); }
    void openComposer() override {}
    void openPlayer() override {}
    void openConfig() override {}

    MainMenu* menu = nullptr;
    std::vector<double> frames;

  private:
    const Clock& clock_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    constexpr double kSeconds = 5.0;
    SteadyClock clock;
    QtEventPump pump;
    bench::SilentDialogs dialogs;
    NoShell shell;
    BenchHost host(clock);
    QImage icon(kMenuIconSize, kMenuIconSize, QImage::Format_RGB32);
    icon.fill(Qt::gray);
    MainMenu menu(host, {clock, pump, dialogs, shell, ProgramFile("bg.bmp"), icon});
    host.menu = &menu;

    // Drawing alone, frame after frame.
    menu.FillItems();
    menu.BuildMenuBackground();
    std::vector<double> draw;
    for (int i = 0; i < 200; ++i) {
        const double t0 = clock.now();
        menu.DrawMenuFrame();
        draw.push_back(clock.now() - t0);
    }
    host.frames.clear();

    // The whole loop, closed from a timer after kSeconds.
    QTimer::singleShot(static_cast<int>(kSeconds * 1000), [&] { host.closeWindow(); });
    const double cpu0 = bench::ProcessCpuSeconds(), wall0 = clock.now();
    menu.Load();
    const double cpu = bench::ProcessCpuSeconds() - cpu0, wall = clock.now() - wall0;

    std::vector<double> gaps;
    for (std::size_t i = 1; i < host.frames.size(); ++i) {
        gaps.push_back(host.frames[i] - host.frames[i - 1]);
    }
    std::printf("draw one frame: median %.2f ms, p99 %.2f ms\n", bench::Percentile(draw, 0.5) * 1e3,
                bench::Percentile(draw, 0.99) * 1e3);
    std::printf("frames: %zu in %.2f s = %.1f per second (at most 20)\n", host.frames.size(), wall,
                static_cast<double>(host.frames.size()) / wall);
    if (!gaps.empty()) {
        std::printf(
            "interval between finished frames: min %.2f ms, median %.2f ms, p99 %.2f ms, "
            "max %.2f ms\n",
            bench::Percentile(gaps, 0) * 1e3, bench::Percentile(gaps, 0.5) * 1e3,
            bench::Percentile(gaps, 0.99) * 1e3, bench::Percentile(gaps, 1) * 1e3);
    }
    std::printf("cpu: %.1f %% of a core\n", cpu / wall * 100);
    return 0;
}
