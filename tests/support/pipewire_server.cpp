/*
 * Builds a PipeWire session of the test's own in a temporary folder. The constructor makes the
 * folder, writes a config drop-in that creates the null sink "out", starts dbus-daemon on a socket
 * in the folder, and then calls start() for pipewire and wireplumber. Every process and every
 * shell command gets environment() or the same variables, which point runtime, config, state,
 * HOME, the bus and PIPEWIRE_REMOTE into the folder. why_ keeps the first failure, and running()
 * needs it empty. Queries shell out to pw-cli, pw-metadata and pw-dump through run(), and record()
 * reads raw floats from pw-record through a pipe.
 */
#include "tests/support/pipewire_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

bool socketAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The connect only probes for a listener; the socket is closed straight away.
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
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
    char folder[] = "/tmp/orvane-pipewire-XXXXXX";
    if (!mkdtemp(folder)) {
        why_ = "no temporary folder";
        return;
    }
    folder_ = folder;
    std::error_code ec;
    // The error_code form does not throw. If the config is not written, no sink "out" appears, and
    // start() fails waiting for it.
    std::filesystem::create_directories(folder_ + "/config/pipewire/pipewire.conf.d", ec);
    std::ofstream(folder_ + "/config/pipewire/pipewire.conf.d/null-sink.conf") << kSinkConfig;
    bus_ = "unix:path=" + folder_ + "/bus";
    dbus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_});
    // When the bus does not answer, start() is never called, pipewire_ stays null and running() is
    // false.
    if (!waitForSocket(folder_ + "/bus", dbus_.get(), "dbus-daemon")) return;
    start();
}

// The session's environment, for a server or a client of it.
std::vector<std::string> PipeWireServer::environment() const {
    return {"XDG_RUNTIME_DIR=" + folder_,
            "XDG_CONFIG_HOME=" + folder_ + "/config",
            "XDG_STATE_HOME=" + folder_ + "/state",
            "HOME=" + folder_,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            "PIPEWIRE_REMOTE=" + socket(),
            "PIPEWIRE_RUNTIME_DIR",
            "PULSE_SERVER",
            "PIPEWIRE_LATENCY"};
}

// Starts `argv` with the session's environment; it ends with the test,
// however the test ends (ServerProcess).
std::unique_ptr<ServerProcess> PipeWireServer::spawn(const std::vector<std::string>& argv) {
    // A failed Spawn writes its reason into why_.
    return ServerProcess::Spawn({argv, environment()}, why_);
}

bool PipeWireServer::waitForSocket(const std::string& path, ServerProcess* server,
                                   const char* what) {
    // 200 tries of 25 ms: about 5 s at most.
    for (int i = 0; i < 200; ++i) {
        if (socketAnswers(path)) return true;
        if (!server || !server->running()) {
            // The check keeps a reason Spawn already gave. A null `server` means Spawn failed.
            if (why_.empty()) why_ = std::string(what) + " did not start (is it installed?)";
            return false;
        }
        std::this_thread::sleep_for(25ms);
    }
    // `server` is not null here: a null one returns on the first pass.
    why_ = std::string(what) + " did not answer; see " + server->logPath();
    return false;
}

bool PipeWireServer::start() {
    // Without the bus from the constructor nothing starts, and why_ keeps the constructor's
    // reason.
    if (!dbus_) return false;
    // Cleared so that a start() after stop() reports afresh; running() needs why_ empty.
    why_.clear();
    pipewire_ = spawn({"pipewire"});
    if (!waitForSocket(socket(), pipewire_.get(), "pipewire")) return false;
    wireplumber_ = spawn({"wireplumber"});
    if (!wireplumber_) return false;
    // WirePlumber has taken over once it has chosen the default sink.
    for (int i = 0; i < 200; ++i) {
        // The sink's name appears in quotes once WirePlumber has set the value; 200 tries of 25 ms
        // allow about 5 s.
        if (run("pw-metadata -n default 0 default.audio.sink").find("\"out\"") !=
            std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(25ms);
    }
    why_ = "wireplumber chose no default sink; see " + wireplumber_->logPath();
    return false;
}

void PipeWireServer::stop() {
    // As a crash would: no time to say goodbye.
    for (auto* server : {&wireplumber_, &pipewire_}) {
        // SIGKILL with no grace period. Resetting drops the handle so start() spawns anew, while
        // dbus_ and the folder stay and the socket path stays the same.
        if (*server) (*server)->stop(SIGKILL, std::chrono::milliseconds(0));
        server->reset();
    }
}

PipeWireServer::~PipeWireServer() {
    // pipewire and wireplumber are ended before the bus from their environment, and the folder
    // goes last.
    stop();
    dbus_.reset();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing in a destructor.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string PipeWireServer::run(const std::string& command) const {
    // Only these three variables are set. timeout ends a hung tool after 10 s, and stderr is
    // dropped, so only stdout comes back. `command` is not quoted and is read as shell text.
    const std::string full = "env XDG_RUNTIME_DIR='" + folder_ + "' PIPEWIRE_REMOTE='" + socket() +
                             "' DBUS_SESSION_BUS_ADDRESS='" + bus_ + "' timeout 10 " + command +
                             " 2>/dev/null";
    std::string out;
    // When popen fails the result is empty, which callers read as "not found".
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
    // do-while checks at least once, even for `seconds` of 0.
    do {
        // The closing quote makes the match exact: "out" does not match a node named "out2".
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
    // The search goes back from the name to the "props" key that opens the object's properties,
    // and forward to the first closing brace after it.
    const std::size_t begin = dump.rfind("\"props\"", at);
    const std::size_t end = dump.find('}', at);
    const std::string props = dump.substr(begin, end - begin);
    const std::string key = "\"client.api\": \"";
    const std::size_t api = props.find(key);
    if (api == std::string::npos) return {};
    const std::size_t from = api + key.size();
    // For example `"client.api": "pipewire-pulse"` sets `from` at the p and returns
    // pipewire-pulse.
    return props.substr(from, props.find('"', from) - from);
}

void PipeWireServer::addSink(const std::string& name) const {
    // object.linger=true keeps the node after pw-cli exits. The wait that follows uses the default
    // 5 s, and its result is ignored.
    run("pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=" + name +
        " media.class=Audio/Sink object.linger=true audio.position=[FL FR] }'");
    waitForNode(name);
}

void PipeWireServer::chooseDefaultSink(const std::string& name) const {
    // The value is JSON, typed as Spa:String:JSON for pw-metadata.
    run("pw-metadata -n default 0 default.configured.audio.sink '{ \"name\": \"" + name +
        "\" }' Spa:String:JSON");
}

std::vector<float> PipeWireServer::record(double seconds, int rate, const std::string& sink) const {
    // Counted in samples received, however long the recorder takes to start;
    // the recorder is ended once it has them (it would not notice a closed
    // pipe).
    const auto wanted = static_cast<std::size_t>(seconds * rate) * sizeof(float);
    // Example: 1.5 s at 48000 is 72000 mono f32 samples, so `wanted` is 288000 bytes.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    std::string why;
    // fds[1] is the recorder's output, and "-" makes pw-record write its samples there.
    auto recorder = ServerProcess::Spawn(
        {{"pw-record", "--target", sink, "-P", "{ stream.capture.sink=true }", "--rate",
          std::to_string(rate), "--channels", "1", "--format", "f32", "-"},
         environment(),
         fds[1]},
        why);
    // The parent closes its write end so that read() sees end of file once the recorder exits.
    close(fds[1]);
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10);
    char buffer[4096];
    while (recorder && raw.size() < wanted && std::chrono::steady_clock::now() < end) {
        // The read is capped so it never goes past `wanted`.
        const ssize_t n = read(fds[0], buffer, std::min(sizeof buffer, wanted - raw.size()));
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (recorder) recorder->stop(SIGKILL, std::chrono::milliseconds(0));
    // Integer division drops a trailing partial float. A short recording gives fewer samples.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

bool PipeWireServer::Installed() {
    // The result is 0 only when both programs are found.
    return std::system(
               "command -v pipewire >/dev/null 2>&1 && command -v wireplumber >/dev/null 2>&1") ==
           0;
}

}  // namespace orvane::test
