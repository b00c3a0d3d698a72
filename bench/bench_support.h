#pragma once

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// What the benchmarks share: no dialogs, CPU time and percentiles.
namespace orvane::bench {

// Answers every message with OK and every file dialog with cancel.
class SilentDialogs final : public Dialogs {
public:
    MessageResult messageBox(const std::string&, MessageButtons, MessageIcon,
                             const std::string&) override {
        return MessageResult::Ok;
    }
    std::string openFile(const FileFilter&, const std::string&, const std::string&) override {
        return {};
    }
    std::string saveFile(const FileFilter&, const std::string&, const std::string&,
                         const std::string&) override {
        return {};
    }
};

// CPU time of the whole process, all threads, in seconds.
inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The value at fraction q (0..1) of the sorted values, nearest rank; 0 when empty.
inline double Percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

}  // namespace orvane::bench
