#pragma once

#include <memory>
#include <string>

#include "tests/support/server_process.h"

namespace orvane::test {

// A PulseAudio server of the test's own, with one null sink "out", in a
// folder of its own: what a desktop's sound server does with the audio,
// without a sound card. Stopped and removed when it goes, and never
// outlives the test (ServerProcess).
class PulseServer {
  public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Ends the server, as a crash would, and starts it again at the same
    // address.
    void stop();
    bool start();

    // False, with why(), when the server did not start.
    bool running() const;
    // Whether pulseaudio is installed: where it is, a server that does not
    // start fails the test.
    static bool Installed();
    const std::string& why() const { return why_; }
    // The address for PULSE_SERVER or pa_context_connect.
    std::string address() const { return "unix:" + folder_ + "/pulse/native"; }

    // What `pactl ARGS` prints against this server.
    std::string pactl(const std::string& args) const;

    // The sink inputs (playing streams) the server has, and the latency of
    // the first one in seconds (its buffer in the server plus the sink's).
    int streamCount() const;
    // The loudest sample (0..1) of what the sink plays over the next
    // `seconds`.
    double recordPeak(double seconds) const;
    double streamLatencySeconds() const;
    // Of that, what is queued in the stream itself (the sink's part left out).
    double streamQueuedSeconds() const;

  private:
    std::string folder_;
    std::unique_ptr<ServerProcess> process_;
    std::string why_;
};

}  // namespace orvane::test
