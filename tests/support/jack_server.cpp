#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <csignal>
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
// at the same moment.
bool JackServer::run(const QString& jackd, int period, int rate) {
    // A machine busy with other work may hold a client up for a while: the
    // server waits 5 s (instead of 0.5 s) before it throws a client out.
    // jackd2 would ask D-Bus for a card without JACK_NO_AUDIO_RESERVATION.
    const ServerCommand command{
        {jackd.toStdString(), "-r", "-t", std::to_string(kClientTimeoutMs), "-d", "dummy", "-r",
         std::to_string(rate), "-p", std::to_string(period)},
        {"JACK_NO_AUDIO_RESERVATION=1"}};
    std::string why;
    process_ = ServerProcess::Spawn(command, why);
    if (!process_) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServerAnswers()) {
        if (!process_->running() || std::chrono::steady_clock::now() > until) return false;
        QThread::msleep(20);
    }
    return process_->running();
}

JackServer::~JackServer() {
    process_.reset();
    if (lock_ >= 0) ::close(lock_);
}

void JackServer::stop() {
    if (process_) process_->stop();
}

void JackServer::stall(std::chrono::milliseconds time) {
    if (!process_) return;
    process_->signal(SIGSTOP);
    QThread::msleep(static_cast<unsigned long>(time.count()));
    process_->signal(SIGCONT);
}

}  // namespace orvane::test
