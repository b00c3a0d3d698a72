// The song reader's peak memory on files that no song is like: one line of
// 1 GiB without a line end, ten million event lines, ten million bad lines.
// Each file is read in a process of its own, so that one read's peak does not
// hide another's; a full table of 32769 events is the reference. Then the line
// numbers past 2^31 lines.
//
//   bench_reader_memory [folder]   (files go to a temporary folder inside it,
//                                   by default the system's; removed at the end)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "song/song_reader.h"

namespace {

using namespace orvane;

// Makes VmHWM start again from the present resident size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Writes `count` copies of `piece` in large blocks.
void writeRepeated(const std::string& path, const std::string& piece, std::int64_t count) {
    std::ofstream out(path, std::ios::binary);
    const std::int64_t perBlock = std::max<std::int64_t>(1, (1 << 20) / std::ssize(piece));
    std::string block;
    for (std::int64_t i = 0; i < perBlock; ++i) block += piece;
    std::int64_t left = count;
    for (; left >= perBlock; left -= perBlock) out.write(block.data(), std::ssize(block));
    for (; left > 0; --left) out.write(piece.data(), std::ssize(piece));
}

struct Case {
    const char* name;
    std::string file;
    std::string piece;
    std::int64_t count;
};

// The child's part: read one file and print what it cost.
int readOne(const char* name, const char* path) {
    const double startMiB = bench::ProcStatusKiB("VmRSS:") / 1024.0;
    resetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    const Result<SongReadResult> read = ReadSongFile(path, ".");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peakMiB = bench::ProcStatusKiB("VmHWM:") / 1024.0;
    if (!read) {
        std::fprintf(stderr, "%s: %s\n", path, read.message().c_str());
        return 1;
    }
    const SongReadResult& r = *read;
    const long long lastLeftOut = r.rejected.empty() ? 0 : r.rejected.back().lineNumber;
    std::printf("%-28s %8.1f %8.1f %8.1f %8d %10lld %10lld %7.2f\n", name, startMiB, peakMiB,
                peakMiB - startMiB, r.events.EventCount, static_cast<long long>(r.rejected.size()),
                lastLeftOut, seconds);
    std::fflush(stdout);
    return 0;
}

bool readInChild(const Case& c) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string self = "/proc/self/exe";
        execl(self.c_str(), self.c_str(), "--read", c.name, c.file.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Fed from memory, not from a file: 2^31 + 16 empty lines, then a bad one.
void lineNumbersPast2To31() {
    SongReader reader(".");
    const std::string block(1 << 16, '\n');
    const std::int64_t lines = (std::int64_t{1} << 31) + 16;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t fed = 0; fed < lines; fed += std::ssize(block)) {
        reader.feed(std::string_view(block).substr(
            0, static_cast<size_t>(std::min<std::int64_t>(lines - fed, std::ssize(block)))));
    }
    reader.feed("bad\n");
    reader.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto& listed = reader.result().rejected.listed();
    std::printf(
        "\nline numbers: a bad line after %lld empty lines is line %lld (expected %lld), "
        "%.1f s\n",
        static_cast<long long>(lines),
        listed.empty() ? -1LL : static_cast<long long>(listed.back().lineNumber),
        static_cast<long long>(lines) + 1, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--read") return readOne(argv[2], argv[3]);

    QTemporaryDir dir((argc > 1 ? QString(argv[1]) : QDir::tempPath()) + "/reader-memory-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    const std::string event = "0001.00\tOFF\t1\t60\r\n";
    const std::vector<Case> cases = {
        {"full table (32769 lines)", path("full.ovs"), event, EventTable::kCapacity},
        {"10 000 000 event lines", path("events.ovs"), event, 10'000'000},
        {"10 000 000 bad lines", path("bad.ovs"), "x\r\n", 10'000'000},
        {"1 GiB without a line end", path("one-line.ovs"), std::string(1 << 20, 'x'), 1024},
    };
    std::printf("peak resident memory of one read, MiB (each in a process of its own)\n");
    std::printf("%-28s %8s %8s %8s %8s %10s %10s %7s\n", "file", "before", "peak", "growth",
                "events", "left out", "last one", "s");
    for (const Case& c : cases) {
        writeRepeated(c.file, c.piece, c.count);
        const bool ok = readInChild(c);
        std::remove(c.file.c_str());
        if (!ok) return 1;
    }
    lineNumbersPast2To31();
    return 0;
}
