#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A certificate for 127.0.0.1 and its key, made for the test by the openssl
// command in a temporary folder; the certificate is its own authority.
class TestCertificate {
  public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // Empty when it could not be made; `error()` then says why.
    const std::string& certificateFile() const { return certificate_; }
    const std::string& keyFile() const { return key_; }
    const std::string& error() const { return error_; }

  private:
    std::string folder_, certificate_, key_, error_;
};

// A tiny HTTP server on 127.0.0.1 at a port of the system's choosing, in a
// thread of its own. Each connection gets the same answer; a silent server
// accepts and reads the request but never answers, until it is destroyed.
// Given a certificate, it speaks https.
class LoopbackServer {
  public:
    enum class Mode { Answer, Silent };

    explicit LoopbackServer(std::string answer, Mode mode = Mode::Answer,
                            const TestCertificate* tls = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", or https.
    std::string address() const;
    // Every request received so far, head only.
    std::vector<std::string> requests() const;

    // An answer with the given status line and body.
    static std::string Reply(const std::string& body, const std::string& status = "200 OK");
    // An answer that sends the client on to `url`.
    static std::string Redirect(const std::string& url);

  private:
    void serve();
    void handle(int fd);
    void handleTls(int fd);
    void record(const std::string& request);

    std::string answer_;
    Mode mode_;
    const TestCertificate* tls_;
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
