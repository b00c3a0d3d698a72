#pragma once

#include <QProcess>
#include <memory>
#include <string>

namespace orvane::test {

// A JACK server of this process's own: jackd with the dummy backend (no
// sound card, no real-time), under a private server name that this process's
// JACK clients use from then on, so that parallel tests never meet. Clients
// never start a server by themselves (JACK_NO_START_SERVER).
class JackServer {
public:
    // Starts jackd at `rate` with `period` frames and waits until a client
    // can connect. nullptr, with `why` said, when jackd is not installed or
    // does not come up.
    static std::unique_ptr<JackServer> Start(std::string& why, int period = 256,
                                             int rate = 48000);
    // Stops the server, if it still runs.
    ~JackServer();
    // Ends the server at once, as a crash would.
    void kill();
    const std::string& name() const { return name_; }

    // Points this process's clients at a server name that no server has.
    static void UseNoServer();

private:
    JackServer() = default;
    std::string name_;
    QProcess process_;
};

}  // namespace orvane::test
