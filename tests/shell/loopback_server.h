#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A tiny HTTP server on 127.0.0.1 at a port of the system's choosing, in a
// thread of its own. Each connection gets the same answer; a silent server
// accepts and reads the request but never answers, until it is destroyed.
class LoopbackServer {
  public:
    enum class Mode { Answer, Silent };

    explicit LoopbackServer(std::string answer, Mode mode = Mode::Answer);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;
    // Every request received so far, head only.
    std::vector<std::string> requests() const;

    // An answer with the given status line and body.
    static std::string Reply(const std::string& body, const std::string& status = "200 OK");

  private:
    void serve();
    void handle(int fd);

    std::string answer_;
    Mode mode_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::vector<int> held_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedLoopbackPort();

}  // namespace orvane::test
