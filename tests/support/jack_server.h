#pragma once

#include <sys/types.h>

#include <QString>
#include <memory>
#include <string>

namespace orvane::test {

// A JACK server of this process's own: jackd with the dummy backend (no
// sound card, no real-time), under a server name that no other server uses
// meanwhile and that this process's JACK clients use from then on, so that
// parallel tests never meet. Clients never start a server by themselves
// (JACK_NO_START_SERVER).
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
    const std::string& name() const { return name_; }

    // Points this process's clients at a server name that no server has.
    static void UseNoServer();

  private:
    JackServer() = default;
    bool run(const QString& jackd, int period, int rate);
    std::string name_;
    bool running();
    int lock_ = -1;
    pid_t pid_ = -1;
};

}  // namespace orvane::test
