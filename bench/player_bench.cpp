// The Player's two costs: reading a full song file (32769 lines), and playing
// 10 s of a busy song on the real clock and Qt's event loop, with the window
// shown: how late each message leaves against its due time, and how much of a
// core the playback loop takes.
#include <time.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "composer/take.h"
#include "dialogs/app_services.h"
#include "midi/midi_control.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/qt_event_pump.h"
#include "player/player.h"
#include "player/ui/frm_player.h"
#include "settings/ini_settings_store.h"
#include "song/song_file.h"
#include "tests/support/capture_midi.h"

namespace {

using namespace orvane;

// Each line ends in CR LF, and binary mode keeps the stream from translating the line ends on its
// own.
void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& line : lines) out << line << "\r\n";
}

// A take as the Composer records it at 120 bpm: a step every 1/16 s with the
// hi-hat, a bass on every beat, a three-note chord every half bar, a melody.
std::vector<std::string> busySong(double seconds) {
    std::vector<std::string> lines;
    // At 120 bpm a beat is 0.5 s, so eight steps a beat gives 0.0625 s a step; 10 s of song is
    // steps 0 to 159.
    const double step = 60.0 / 120 / 8;
    for (int s = 0; s * step < seconds; ++s) {
        const double t = s * step;
        const std::string at = FormatTimeText(t, ".");
        // The hi-hat's off line comes before its on line at the same time, so each strike first
        // ends the one before.
        lines.push_back(SongOffLine(at, 9, 42));
        lines.push_back(SongOnLine(at, 9, 1, 42, 100));
        // Every 8th step falls on a beat (0.5 s), and every 16th on every other beat (1 s), where
        // the chord goes.
        if (s % 8 == 0) {
            lines.push_back(SongOffLine(at, 6, 39));
            lines.push_back(SongOnLine(at, 6, 39, 39, 96));
        }
        if (s % 16 == 0) {
            for (int n : {60, 64, 67}) lines.push_back(SongOffLine(at, 8, n));
            for (int n : {60, 64, 67}) lines.push_back(SongOnLine(at, 8, 94, n, 80));
        }
        // A melody note starts 13 ms after a step with s % 5 == 2. Its off comes two steps later
        // with a 21 ms offset, and (s - 2) % 12 gives back the same key: on at s = 7 with key 67,
        // off at s = 9 with 60 + 7 % 12 = 67.
        if (s % 5 == 2) {
            lines.push_back(SongOnLine(FormatTimeText(t + 0.013, "."), 1, 81, 60 + s % 12, 127));
        }
        if (s % 5 == 4) {
            lines.push_back(SongOffLine(FormatTimeText(t + 0.021, "."), 1, 60 + (s - 2) % 12));
        }
    }
    return lines;
}

int benchLoad(const std::string& folder, const AppServices& app, bench::SilentDialogs& dialogs) {
    // 3000 s is 48000 steps of at least two lines each, far more than the table holds. The resize
    // cuts the list to exactly kCapacity lines, so the file fills the table, which the check below
    // requires.
    std::vector<std::string> lines = busySong(3000);
    lines.resize(static_cast<size_t>(EventTable::kCapacity));
    const std::string path = folder + "/full.ovs";
    writeLines(path, lines);

    Player player(PlayerServices{app.midi, dialogs, app.clock, app.pump, "."});
    std::vector<double> ms;
    // The same Player reads the same file 15 times, and the median keeps one slow run from
    // deciding the result.
    for (int run = 0; run < 15; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool read = player.LoadSong(path);
        const auto t1 = std::chrono::steady_clock::now();
        if (!read || player.events.EventCount != EventTable::kCapacity) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const double median = bench::Percentile(ms, 0.5);
    std::printf(
        "LoadSong, %d lines: median %.2f ms of %zu runs (min %.2f, max %.2f)  target <= 20 ms: "
        "%s\n",
        EventTable::kCapacity, median, ms.size(), *std::min_element(ms.begin(), ms.end()),
        *std::max_element(ms.begin(), ms.end()), median <= 20 ? "met" : "MISSED");
    return median <= 20 ? 0 : 1;
}

struct PlaybackFigures {
    double p50 = 0, p99 = 0, max = 0;  // lateness of every message, ms
    double wakeP99 = 0;                // of the first message of each due time, ms
    double roundUs = 0;                // median time between events due together
    double core = 0;                   // percent of one core
    size_t messages = 0;
    double wall = 0;
};

// Returns zeroed figures with messages == 0 when nothing was sent, which benchPlayback treats as a
// failure.
PlaybackFigures playOnce(frmPlayer& window, const AppServices& app, CaptureMidiSystem& capture) {
    capture.clearSent();
    auto* play = window.findChild<QPushButton*>("cmdPlay");
    const double wall0 = app.clock.now();
    const double cpu0 = bench::ProcessCpuSeconds();
    play->click();  // returns when the song has ended
    PlaybackFigures f;
    f.wall = app.clock.now() - wall0;
    // The process's CPU seconds over wall seconds, as a percent of one core, cover the whole
    // blocking click.
    f.core = 100.0 * (bench::ProcessCpuSeconds() - cpu0) / f.wall;

    std::vector<double> late, wake, rounds;
    const CaptureMidiSystem::Sent* previous = nullptr;
    for (const auto& s : capture.sent()) {
        late.push_back((s.at - s.due) * 1e3);
        // Only the first message of each due time counts as a wake-up. Later messages of the same
        // due time that left at another instant give the gap of one round. For example, a chord
        // due at 1.0 s sent at 1.00010, 1.00012 and 1.00012 gives a wake of 0.10 ms and one round
        // of 20 us; the third adds no round.
        if (!previous || s.due != previous->due) {
            wake.push_back((s.at - s.due) * 1e3);
        } else if (s.at != previous->at) {
            rounds.push_back((s.at - previous->at) * 1e6);  // the next event's round
        }
        previous = &s;
    }
    f.messages = late.size();
    if (late.empty()) return f;
    f.p50 = bench::Percentile(late, 0.5);
    f.p99 = bench::Percentile(late, 0.99);
    f.max = *std::max_element(late.begin(), late.end());
    f.wakeP99 = bench::Percentile(wake, 0.99);
    f.roundUs = rounds.empty() ? 0 : bench::Percentile(rounds, 0.5);
    return f;
}

// How late this machine wakes a thread that sleeps to a deadline, with no Qt
// in between: the floor under the playback's lateness.
void printMachineBaseline(const Clock& clock) {
    std::vector<double> late;
    // The first deadline is 10 ms ahead, and each following one is 23.7 ms after the one before.
    double next = clock.now() + 0.01;
    for (int i = 0; i < 100; ++i) {
        timespec ts{};
        // The double deadline is split into whole seconds and the nanosecond remainder that
        // timespec needs.
        ts.tv_sec = static_cast<time_t>(next);
        ts.tv_nsec = static_cast<long>((next - static_cast<double>(ts.tv_sec)) * 1e9);
        // An absolute deadline keeps one late wake from pushing back all later deadlines.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        late.push_back((clock.now() - next) * 1e3);
        next += 0.0237;
    }
    std::printf("this machine: clock_nanosleep wakes late by median %.3f ms, p99 %.3f ms\n",
                bench::Percentile(late, 0.5), bench::Percentile(late, 0.99));
}

int benchPlayback(const std::string& folder, AppServices& app, CaptureMidiSystem& capture) {
    const std::string path = folder + "/busy.ovs";
    writeLines(path, busySong(10.0));
    frmPlayer window(app);
    window.show();
    // Lets the events queued by show() run before the song is loaded and timed.
    QApplication::processEvents();
    if (!window.player().LoadSong(path)) return 1;
    printMachineBaseline(app.clock);
    std::printf("playback of %d events, 10 s, three times:\n", window.player().events.EventCount);

    std::vector<PlaybackFigures> runs;
    for (int run = 0; run < 3; ++run) {
        const PlaybackFigures f = playOnce(window, app, capture);
        if (f.messages == 0) return 1;
        std::printf(
            "  %zu messages in %.2f s: lateness median %.3f ms, p99 %.3f ms, max %.3f ms;"
            " first of each due time p99 %.3f ms; one round %.1f us; cpu %.2f %%\n",
            f.messages, f.wall, f.p50, f.p99, f.max, f.wakeP99, f.roundUs, f.core);
        runs.push_back(f);
    }
    // After sorting three runs by p99, runs[1] is the median run. The CPU median is taken apart
    // from it, so it can come from another run.
    std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.p99 < b.p99; });
    const PlaybackFigures& mid = runs[1];
    std::vector<double> cores;
    cores.reserve(runs.size());
    for (const auto& r : runs) cores.push_back(r.core);
    const double core = bench::Percentile(cores, 0.5);
    std::printf("lateness p99 (median run) %.3f ms  target <= 0.2 ms: %s\n", mid.p99,
                mid.p99 <= 0.2 ? "met" : "MISSED");
    std::printf("cpu (median run) %.2f %% of one core  target <= 5 %%: %s\n", core,
                core <= 5 ? "met" : "MISSED");
    return mid.p99 <= 0.2 && core <= 5 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps any QT_QPA_PLATFORM already set, so only an unset variable becomes
    // offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    QTemporaryDir folder;
    IniSettingsStore settings(folder.path().toStdString());
    SteadyClock clock;
    QtEventPump pump;
    CaptureMidiSystem capture(clock, {"capture"});
    modMidiControl midi(capture, settings);
    AppServices app{settings, midi, clock, pump};
    bench::SilentDialogs dialogs;

    const std::string dir = folder.path().toStdString();
    int failed = benchLoad(dir, app, dialogs);
    // The |= runs the playback bench even when loading failed, and the exit code is 1 if either
    // one missed.
    failed |= benchPlayback(dir, app, capture);
    return failed;
}
