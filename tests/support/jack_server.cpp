#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace orvane::test {
namespace {

void ignoreJackText(const char*) {}

bool ServerAnswers() {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// jackd1 keeps its servers in a table of eight, which a server ended
// without its own shutdown leaves taken until one of the same name comes:
// names come from a pool of eight, so such a place is taken up again.
constexpr int kNames = 8;

std::string PoolName(int i) {
    return "orvane-test-" + std::to_string(i % kNames);
}

}  // namespace

void JackServer::UseNoServer() {
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", ("orvane-no-server-" + std::to_string(::getpid())).c_str(), 1);
}

std::unique_ptr<JackServer> JackServer::Start(std::string& why, int period, int rate) {
    jack_set_error_function(ignoreJackText);
    jack_set_info_function(ignoreJackText);
    const QString jackd = QStandardPaths::findExecutable("jackd");
    if (jackd.isEmpty()) {
        why = "jackd is not installed";
        return nullptr;
    }
    setenv("JACK_NO_START_SERVER", "1", 1);
    for (int i = 0; i < kNames; ++i) {
        // A name is this process's while it holds the name's lock: tests
        // running side by side never share a server.
        const std::string name = PoolName(::getpid() + i);
        const int lock =
            ::open(("/tmp/" + name + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0) continue;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        std::unique_ptr<JackServer> server(new JackServer);
        server->lock_ = lock;
        server->name_ = name;
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        if (!ServerAnswers() && server->run(jackd, period, rate)) return server;
    }
    why = "jackd did not come up";
    return nullptr;
}

// False when jackd ends before it answers: another test took the same name
// at the same moment. Started by fork and exec, as the other servers of the
// tests are: QProcess starts a program from a clone that runs in this
// process's memory until the exec, which ThreadSanitizer cannot follow, and
// it then reports races that are none.
bool JackServer::run(const QString& jackd, int period, int rate) {
    const std::string program = jackd.toStdString();
    const std::string timeout = std::to_string(kClientTimeoutMs);
    const std::string rateText = std::to_string(rate);
    const std::string periodText = std::to_string(period);
    const pid_t parent = ::getpid();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // A test that dies takes its server along, which then shuts down
        // properly.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) _exit(127);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);  // jackd2 would ask D-Bus for a card
        if (FILE* quiet = freopen("/dev/null", "w", stdout)) (void)quiet;
        // A machine busy with other work may hold a client up for a while:
        // the server waits 5 s (instead of 0.5 s) before it throws a client
        // out.
        execl(program.c_str(), program.c_str(), "-r", "-t", timeout.c_str(), "-d", "dummy", "-r",
              rateText.c_str(), "-p", periodText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServerAnswers()) {
        if (!running() || std::chrono::steady_clock::now() > until) return false;
        QThread::msleep(20);
    }
    return running();
}

// False once jackd has ended, which it is then reaped.
bool JackServer::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
}

JackServer::~JackServer() {
    if (running()) stop();
    if (lock_ >= 0) ::close(lock_);
}

void JackServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running() && std::chrono::steady_clock::now() < until) QThread::msleep(10);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

}  // namespace orvane::test
