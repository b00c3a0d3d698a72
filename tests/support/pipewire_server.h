#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/server_process.h"

namespace orvane::test {

// A PipeWire session of the test's own: a session bus, PipeWire and
// WirePlumber in a runtime folder of their own, with one null sink "out" that
// is the default sink. What a Debian desktop plays through, without a sound
// card. Its processes form one process group that dies with the test however
// it ends (killed when this goes, at exit, and by the kernel when the test
// process dies); what they print goes to a log file in the folder, never to
// the test's output.
class PipeWireServer {
  public:
    PipeWireServer();
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Ends PipeWire and WirePlumber, as a crash would, and starts them again
    // with the same socket.
    void stop();
    bool start();

    // Whether PipeWire and WirePlumber are installed: where they are, a
    // session that does not start is a failure, not a reason to skip.
    static bool Installed();

    // False, with why(), when the session did not start.
    bool running() const { return pipewire_ && why_.empty(); }
    const std::string& why() const { return why_; }
    // The socket's path, for PIPEWIRE_REMOTE.
    std::string socket() const { return folder_ + "/pipewire-0"; }

    // What `command` prints when run in the session (its environment set).
    std::string run(const std::string& command) const;
    // Sets a key of the graph's "settings" (clock.force-rate, ...).
    void setting(const std::string& key, const std::string& value) const;
    // Waits until the graph has a node whose node.name is `name`.
    bool waitForNode(const std::string& name, double seconds = 5) const;
    // The client API of the node named `name` as pw-dump shows it
    // ("pipewire-pulse" for streams through the PulseAudio service), empty
    // when there is none or it does not say.
    std::string clientApiOf(const std::string& name) const;

    // Another null sink, and the sink the session plays to by default.
    void addSink(const std::string& name) const;
    void chooseDefaultSink(const std::string& name) const;

    // What `sink` plays over the next `seconds`, mono at `rate`. Record at
    // the graph's rate: PipeWire 0.3's recorder, resampling from another,
    // hears a sine some 2 % sharp.
    std::vector<float> record(double seconds, int rate = 48000,
                              const std::string& sink = "out") const;

  private:
    std::vector<std::string> environment() const;
    std::unique_ptr<ServerProcess> spawn(const std::vector<std::string>& argv);
    bool waitForSocket(const std::string& path, ServerProcess* server, const char* what);

    std::string folder_;
    std::string bus_;
    std::unique_ptr<ServerProcess> dbus_;
    std::unique_ptr<ServerProcess> pipewire_;
    std::unique_ptr<ServerProcess> wireplumber_;
    std::string why_;
};

}  // namespace orvane::test
