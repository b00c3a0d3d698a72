#include "tests/support/pulse_server.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
    pid_ = fork();
    if (pid_ < 0) {
        why_ = "cannot fork";
        return false;
    }
    if (pid_ == 0) {
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        setenv("HOME", folder_.c_str(), 1);
        unsetenv("PULSE_SERVER");
        if (FILE* quiet = freopen("/dev/null", "w", stderr)) (void)quiet;
        execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
               "--use-pid-file=no", "-L", "module-null-sink sink_name=out rate=48000", "-L",
               "module-native-protocol-unix", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (pactl("info").find("Server Name") != std::string::npos) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "pulseaudio did not start (is it installed?)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "pulseaudio did not answer";
    return false;
}

void PulseServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

PulseServer::~PulseServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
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
            for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        }
        pclose(pipe);
    }
    return peak / 32768.0;
}

int PulseServer::streamCount() const {
    const std::string list = pactl("list short sink-inputs");
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines;
}

namespace {

// The first stream's latency of one kind ("Buffer" or "Sink") in seconds, as
// `pactl list sink-inputs` prints it; -1 when there is none.
double latencyIn(const std::string& list, const std::string& kind) {
    std::smatch found;
    if (!std::regex_search(list, found, std::regex(kind + " Latency: ([0-9]+) usec"))) return -1;
    return std::stod(found[1]) / 1e6;
}

}  // namespace

double PulseServer::streamLatencySeconds() const {
    const std::string list = pactl("list sink-inputs");
    const double buffer = latencyIn(list, "Buffer");
    const double sink = latencyIn(list, "Sink");
    return buffer < 0 || sink < 0 ? -1 : buffer + sink;
}

double PulseServer::streamQueuedSeconds() const {
    return latencyIn(pactl("list sink-inputs"), "Buffer");
}

}  // namespace orvane::test
