#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"

// What the benchmarks share: no dialogs, CPU time, memory and percentiles.
namespace orvane::bench {

// Answers every message with OK, every open dialog with cancel, and every save
// dialog with `savePath` (cancel when empty). With `echoMessages` each message's
// text goes to stderr, so that a benchmark that fails can say why.
class SilentDialogs final : public Dialogs {
  public:
    explicit SilentDialogs(std::string savePath = {}, bool echoMessages = false)
        : savePath_(std::move(savePath)), echoMessages_(echoMessages) {}
    MessageResult messageBox(const std::string& text, MessageButtons, MessageIcon,
                             const std::string&) override {
        if (echoMessages_) std::fprintf(stderr, "%s\n", text.c_str());
        return MessageResult::Ok;
    }
    std::string openFile(const FileFilter&, const std::string&, const std::string&) override {
        return {};
    }
    std::string saveFile(const std::vector<FileFilter>&, const std::string&, const std::string&,
                         const std::string&) override {
        return savePath_;
    }

  private:
    std::string savePath_;
    bool echoMessages_;
};

// CPU time of the whole process, all threads, in seconds.
inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; -1 when absent.
inline long ProcStatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = -1;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// The value at fraction q (0..1) of the sorted values, nearest rank; 0 when empty.
inline double Percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<size_t>(std::llround(q * static_cast<double>(values.size() - 1)));
    return values[std::min(i, values.size() - 1)];
}

// How late this machine wakes a thread that sleeps to a deadline, with no Qt
// in between, in milliseconds: `waits` sleeps `apart` seconds apart on
// CLOCK_MONOTONIC. The floor under any lateness measured above it.
inline std::vector<double> TimerLateness(const Clock& clock, int waits, double apart) {
    std::vector<double> late;
    double next = clock.now() + apart;
    for (int i = 0; i < waits; ++i) {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(next);
        ts.tv_nsec = static_cast<long>((next - static_cast<double>(ts.tv_sec)) * 1e9);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        late.push_back((clock.now() - next) * 1e3);
        next += apart;
    }
    return late;
}

// Prints the machine's floor: 200 waits 10.7 ms apart.
inline void PrintTimerFloor(const Clock& clock) {
    const std::vector<double> floor = TimerLateness(clock, 200, 0.0107);
    std::printf(
        "machine's timer floor (200 clock_nanosleep waits): late by median %.3f ms, "
        "p99 %.3f ms, max %.3f ms\n",
        Percentile(floor, 0.5), Percentile(floor, 0.99), Percentile(floor, 1.0));
}

}  // namespace orvane::bench
