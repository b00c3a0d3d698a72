/*
 * Runs a pulseaudio daemon of the test's own in a temporary folder. The constructor makes the
 * folder, and start() spawns the daemon with its runtime dir and HOME there, a null sink "out" at
 * 48000 and the native protocol, then polls `pactl info` until it answers. Every query shells out
 * through pactl() against address(). recordPeak() reads the sink's monitor through parec. The
 * latency getters parse `pactl list sink-inputs` with latencyIn().
 */
#include "tests/support/pulse_server.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace orvane::test {

PulseServer::PulseServer() {
    char folder[] = "/tmp/orvane-pulse-XXXXXX";
    if (!mkdtemp(folder)) {
        why_ = "no temporary folder";
        return;
    }
    folder_ = folder;
    start();
}

bool PulseServer::start() {
    why_.clear();
    // The old process is dropped first, so a restart after stop() does not keep the killed one.
    process_.reset();
    const ServerCommand command{
        {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "-L",
         "module-null-sink sink_name=out rate=48000", "-L", "module-native-protocol-unix"},
        {"XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_, "PULSE_SERVER"}};
    process_ = ServerProcess::Spawn(command, why_);
    if (!process_) return false;
    // 100 tries of 50 ms: about 5 s. "Server Name" is printed only when pactl could connect.
    for (int i = 0; i < 100; ++i) {
        if (pactl("info").find("Server Name") != std::string::npos) return true;
        if (!process_->running()) {
            // The reset leaves process_ null, so running() is false.
            why_ = "pulseaudio did not start: " + process_->log();
            process_.reset();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // process_ stays here, but the non-empty why_ keeps running() false.
    why_ = "pulseaudio did not answer: " + process_->log();
    return false;
}

void PulseServer::stop() {
    if (process_) process_->stop(SIGKILL);
}

bool PulseServer::running() const {
    return process_ && process_->pid() > 0 && why_.empty();
}

bool PulseServer::Installed() {
    return std::system("command -v pulseaudio >/dev/null 2>&1") == 0;
}

PulseServer::~PulseServer() {
    process_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string PulseServer::pactl(const std::string& args) const {
    const std::string command = "pactl -s '" + address() + "' " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

double PulseServer::recordPeak(double seconds) const {
    // Counted in samples received, however long parec takes to connect.
    const auto bytes = static_cast<long>(seconds * 48000) * 2;
    const std::string command = "timeout 10 parec -s '" + address() +
                                "' --device=out.monitor --raw --format=s16le --channels=1 "
                                "--rate=48000 --latency-msec=10 2>/dev/null | head -c " +
                                std::to_string(bytes);
    int peak = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::int16_t samples[1024];
        std::size_t n = 0;
        while ((n = fread(samples, sizeof samples[0], 1024, pipe)) > 0) {
            // abs is taken of an int, so -32768 gives 32768, and the result is 1.0.
            for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        }
        pclose(pipe);
    }
    return peak / 32768.0;
}

int PulseServer::streamCount() const {
    const std::string list = pactl("list short sink-inputs");
    int lines = 0;
    // The short listing prints one line per sink input, so empty output counts 0.
    for (char c : list) lines += c == '\n';
    return lines;
}

namespace {

// The first stream's latency of one kind ("Buffer" or "Sink") in seconds, as
// `pactl list sink-inputs` prints it; -1 when there is none.
double latencyIn(const std::string& list, const std::string& kind) {
    std::smatch found;
    // Only the first match is used. "Buffer Latency: 23000 usec" gives 0.023.
    if (!std::regex_search(list, found, std::regex(kind + " Latency: ([0-9]+) usec"))) return -1;
    return std::stod(found[1]) / 1e6;
}

}  // namespace

double PulseServer::streamLatencySeconds() const {
    const std::string list = pactl("list sink-inputs");
    const double buffer = latencyIn(list, "Buffer");
    const double sink = latencyIn(list, "Sink");
    // The result is -1 when either part is missing.
    return buffer < 0 || sink < 0 ? -1 : buffer + sink;
}

double PulseServer::streamQueuedSeconds() const {
    return latencyIn(pactl("list sink-inputs"), "Buffer");
}

}  // namespace orvane::test
