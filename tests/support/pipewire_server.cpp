#include "tests/support/pipewire_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// The process groups of the sessions alive now, ended at exit too: a test
// that calls exit() or fails an assertion in a helper leaves no server
// behind.
std::mutex groupsMutex;
std::set<pid_t>& liveGroups() {
    static std::set<pid_t> groups;
    return groups;
}

void killLiveGroups() {
    std::lock_guard lock(groupsMutex);
    for (pid_t group : liveGroups()) kill(-group, SIGKILL);
}

void remember(pid_t group) {
    static const bool registered = [] { return std::atexit(killLiveGroups) == 0; }();
    (void)registered;
    std::lock_guard lock(groupsMutex);
    liveGroups().insert(group);
}

void forget(pid_t group) {
    std::lock_guard lock(groupsMutex);
    liveGroups().erase(group);
}

bool socketAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The null sink, made by PipeWire itself at every start.
constexpr const char* kSinkConfig = R"(context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = out
          node.description = out
          media.class = Audio/Sink
          audio.position = [ FL FR ]
          monitor.channel-volumes = true
      }
    }
]
)";

}  // namespace

PipeWireServer::PipeWireServer() {
    char folder[] = "/tmp/orvane-pipewire-XXXXXX";
    if (!mkdtemp(folder)) {
        why_ = "no temporary folder";
        return;
    }
    folder_ = folder;
    log_ = folder_ + "/server.log";
    std::error_code ec;
    std::filesystem::create_directories(folder_ + "/config/pipewire/pipewire.conf.d", ec);
    std::ofstream(folder_ + "/config/pipewire/pipewire.conf.d/null-sink.conf") << kSinkConfig;
    bus_ = "unix:path=" + folder_ + "/bus";
    dbus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_});
    if (!waitForSocket(folder_ + "/bus", dbus_, "dbus-daemon")) return;
    start();
}

// Starts `argv` in the session's process group, with the session's
// environment; it dies when the test process does.
pid_t PipeWireServer::spawn(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) {
            if (group_ < 0) {
                group_ = pid;
                remember(group_);
            }
            setpgid(pid, group_);  // as the child does: whichever runs first
        }
        return pid;
    }
    setpgid(0, group_ < 0 ? 0 : group_);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    setenv("HOME", folder_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
    setenv("PIPEWIRE_REMOTE", socket().c_str(), 1);
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_LATENCY");
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

bool PipeWireServer::waitForSocket(const std::string& path, pid_t pid, const char* what) {
    for (int i = 0; i < 200; ++i) {
        if (socketAnswers(path)) return true;
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
            why_ = std::string(what) + " did not start (is it installed?); see " + log_;
            return false;
        }
        std::this_thread::sleep_for(25ms);
    }
    why_ = std::string(what) + " did not answer; see " + log_;
    return false;
}

bool PipeWireServer::start() {
    if (dbus_ <= 0) return false;
    why_.clear();
    pipewire_ = spawn({"pipewire"});
    if (!waitForSocket(socket(), pipewire_, "pipewire")) return false;
    wireplumber_ = spawn({"wireplumber"});
    // WirePlumber has taken over once it has chosen the default sink.
    for (int i = 0; i < 200; ++i) {
        if (run("pw-metadata -n default 0 default.audio.sink").find("\"out\"") !=
            std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(25ms);
    }
    why_ = "wireplumber chose no default sink; see " + log_;
    return false;
}

void PipeWireServer::finish(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

void PipeWireServer::stop() {
    finish(wireplumber_);
    finish(pipewire_);
}

PipeWireServer::~PipeWireServer() {
    if (group_ > 0) {
        kill(-group_, SIGKILL);
        forget(group_);
    }
    for (pid_t* pid : {&wireplumber_, &pipewire_, &dbus_}) {
        int status = 0;
        if (*pid > 0) waitpid(*pid, &status, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string PipeWireServer::run(const std::string& command) const {
    const std::string full = "env XDG_RUNTIME_DIR='" + folder_ + "' PIPEWIRE_REMOTE='" + socket() +
                             "' DBUS_SESSION_BUS_ADDRESS='" + bus_ + "' timeout 10 " + command +
                             " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

void PipeWireServer::setting(const std::string& key, const std::string& value) const {
    run("pw-metadata -n settings 0 " + key + " " + value);
}

bool PipeWireServer::waitForNode(const std::string& name, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (run("pw-cli ls Node").find("node.name = \"" + name + "\"") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string PipeWireServer::clientApiOf(const std::string& name) const {
    // pw-dump prints one object's properties together: the node's name and,
    // near it, its client's API.
    const std::string dump = run("pw-dump");
    const std::size_t at = dump.find("\"node.name\": \"" + name + "\"");
    if (at == std::string::npos) return {};
    const std::size_t begin = dump.rfind("\"props\"", at);
    const std::size_t end = dump.find('}', at);
    const std::string props = dump.substr(begin, end - begin);
    const std::string key = "\"client.api\": \"";
    const std::size_t api = props.find(key);
    if (api == std::string::npos) return {};
    const std::size_t from = api + key.size();
    return props.substr(from, props.find('"', from) - from);
}

void PipeWireServer::addSink(const std::string& name) const {
    run("pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=" + name +
        " media.class=Audio/Sink object.linger=true audio.position=[FL FR] }'");
    waitForNode(name);
}

void PipeWireServer::chooseDefaultSink(const std::string& name) const {
    run("pw-metadata -n default 0 default.configured.audio.sink '{ \"name\": \"" + name +
        "\" }' Spa:String:JSON");
}

std::vector<float> PipeWireServer::record(double seconds, int rate, const std::string& sink) const {
    // Counted in samples received, however long the recorder takes to start;
    // the recorder is ended once it has them (it would not notice a closed
    // pipe).
    const auto wanted = static_cast<std::size_t>(seconds * rate) * sizeof(float);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], STDOUT_FILENO);
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) dup2(log, STDERR_FILENO);
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        setenv("PIPEWIRE_REMOTE", socket().c_str(), 1);
        const std::string rateText = std::to_string(rate);
        execlp("pw-record", "pw-record", "--target", sink.c_str(), "-P",
               "{ stream.capture.sink=true }", "--rate", rateText.c_str(), "--channels", "1",
               "--format", "f32", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10);
    char buffer[4096];
    while (pid > 0 && raw.size() < wanted && std::chrono::steady_clock::now() < end) {
        const ssize_t n = read(fds[0], buffer, std::min(sizeof buffer, wanted - raw.size()));
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

bool PipeWireServer::Installed() {
    return std::system(
               "command -v pipewire >/dev/null 2>&1 && command -v wireplumber >/dev/null 2>&1") ==
           0;
}

}  // namespace orvane::test
