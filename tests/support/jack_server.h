#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "tests/support/server_process.h"

namespace orvane::test {

// A JACK server of this process's own: jackd with the dummy backend (no
// sound card, no real-time), under a server name that no other server uses
// meanwhile and that this process's JACK clients use from then on, so that
// parallel tests never meet. Clients never start a server by themselves
// (JACK_NO_START_SERVER). It never outlives the test (ServerProcess).
class JackServer {
  public:
    // Starts jackd at `rate` with `period` frames and waits until a client
    // can connect. nullptr, with `why` said, when jackd is not installed or
    // does not come up.
    static std::unique_ptr<JackServer> Start(std::string& why, int period = 256, int rate = 48000);
    // How long the server waits for a client's cycle before it gives up on
    // it. jackd1 now and then loses the wake-up of a cycle while a client
    // leaves the graph, and then stands still this long: a test that waits
    // for a change of the graph waits longer than this.
    static constexpr int kClientTimeoutMs = 5000;
    static constexpr int kGraphChangeWaitMs = kClientTimeoutMs + 2000;
    // Stops the server, if it still runs.
    ~JackServer();
    // Ends the server while its clients are connected.
    void stop();
    // Holds the server still for `time`, as a stalled machine would: its
    // clients miss their periods and hear of an xrun.
    void stall(std::chrono::milliseconds time);
    const std::string& name() const { return name_; }

    // Points this process's clients at a server name that no server has.
    static void UseNoServer();

  private:
    JackServer() = default;
    bool run(const QString& jackd, int period, int rate);
    std::string name_;
    int lock_ = -1;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace orvane::test
