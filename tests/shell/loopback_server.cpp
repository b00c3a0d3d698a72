#include "tests/shell/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <filesystem>
#include <stdexcept>

namespace orvane::test {
namespace {

// Port 0 lets the kernel pick a free port, and getsockname reads back which one it chose. The
// socket is closed before throwing on failure.
int BoundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Waits until `fd` is readable; false when the stop pipe spoke first.
bool WaitReadable(int fd, int stopFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        // With no timeout, poll blocks until one fd has an event. An error return, such as an
        // interrupted call, just polls again.
        const int n = ::poll(fds, 2, -1);
        if (n < 0) continue;
        // The stop pipe is checked first, so a stop wins when both are ready. Any revents, hangup
        // or error included, counts as readable; the recv that follows then returns 0 or less and
        // ends the read.
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
}

}  // namespace

TestCertificate::TestCertificate() {
    QTemporaryDir dir;
    // The files must outlive this QTemporaryDir object, so the folder is kept; the destructor
    // removes it.
    dir.setAutoRemove(false);
    folder_ = dir.path().toStdString();
    const QString certificate = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        // On failure the certificate and key paths stay empty. The merged channel output carries
        // openssl's own messages into the error.
        error_ = "openssl failed: " + openssl.errorString().toStdString() + " " +
                 openssl.readAll().toStdString();
        return;
    }
    certificate_ = certificate.toStdString();
    key_ = key.toStdString();
}

TestCertificate::~TestCertificate() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

LoopbackServer::LoopbackServer(std::string answer, Mode mode, const TestCertificate* tls)
    : answer_(std::move(answer)), mode_(mode), tls_(tls) {
    listenFd_ = BoundLoopbackSocket(port_);
    // The stop pipe exists before the thread starts, since serve polls it.
    if (::listen(listenFd_, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("listen failed");
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    // The byte wakes whichever wait the thread is in. Joining before the closes means the thread
    // never uses a closed descriptor, and held_ is touched only by the thread until then.
    [[maybe_unused]] auto n = ::write(stopPipe_[1], "x", 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string LoopbackServer::address() const {
    return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_);
}

// A copy is taken under the lock because the server thread appends while tests read.
std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Content-Length comes from the body's size. For example, a 4-byte body gives "Content-Length: 4".
std::string LoopbackServer::Reply(const std::string& body, const std::string& status) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string LoopbackServer::Redirect(const std::string& url) {
    return "HTTP/1.1 302 Found\r\nLocation: " + url +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void LoopbackServer::serve() {
    // Connections are handled one after another on this thread, so a slow client delays the next
    // one. A failed accept is skipped.
    while (WaitReadable(listenFd_, stopPipe_[0])) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (tls_) {
            handleTls(fd);
        } else {
            handle(fd);
        }
    }
}

void LoopbackServer::record(const std::string& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

// Qt's blocking calls serve here, on this thread without an event loop. A
// client that refuses the certificate ends the handshake: nothing recorded.
void LoopbackServer::handleTls(int fd) {
    constexpr int kWaitMs = 10000;
    QSslSocket socket;
    // On success the socket owns fd and closes it when it goes out of scope.
    if (!socket.setSocketDescriptor(fd)) {
        ::close(fd);
        return;
    }
    socket.setLocalCertificate(QString::fromStdString(tls_->certificateFile()));
    socket.setPrivateKey(QString::fromStdString(tls_->keyFile()), QSsl::Ec);
    socket.startServerEncryption();
    if (!socket.waitForEncrypted(kWaitMs)) return;
    // The request may have come with the end of the handshake, already read.
    QByteArray request = socket.readAll();
    // Reads until the header's blank line, or until 10 s pass with nothing new.
    while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(kWaitMs)) {
        request += socket.readAll();
    }
    record(request.toStdString());
    socket.write(answer_.data(), static_cast<qint64>(answer_.size()));
    // Waits until all of the reply has been handed over before disconnecting.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
}

void LoopbackServer::handle(int fd) {
    std::string request;
    char buffer[4096];
    // Only the header is read, never a body. A stop from the pipe also ends the wait, and whatever
    // arrived is still recorded.
    while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(fd, stopPipe_[0])) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    record(request);
    if (mode_ == Mode::Silent) {
        held_.push_back(fd);  // open, and never a word, until the server goes
        return;
    }
    for (size_t sent = 0; sent < answer_.size();) {
        // The client may hang up early (a body over its limit): no SIGPIPE.
        const ssize_t n = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// The port was free when bound, and once the socket is closed nothing listens on it, so connecting
// is refused unless another socket takes the port meanwhile.
int ClosedLoopbackPort() {
    int port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

}  // namespace orvane::test
