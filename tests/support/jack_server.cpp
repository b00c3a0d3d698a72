#include "tests/support/jack_server.h"

#include <jack/jack.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QThread>
#include <chrono>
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

std::string UniqueName(const char* kind) {
    static int count = 0;
    return std::string("orvane-") + kind + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++count);
}

}  // namespace

void JackServer::UseNoServer() {
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", UniqueName("none").c_str(), 1);
}

std::unique_ptr<JackServer> JackServer::Start(std::string& why, int period, int rate) {
    jack_set_error_function(ignoreJackText);
    jack_set_info_function(ignoreJackText);
    const QString jackd = QStandardPaths::findExecutable("jackd");
    if (jackd.isEmpty()) {
        why = "jackd is not installed";
        return nullptr;
    }
    std::unique_ptr<JackServer> server(new JackServer);
    server->name_ = UniqueName("test");
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", server->name_.c_str(), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JACK_NO_AUDIO_RESERVATION", "1");  // jackd2 would ask D-Bus for a card
    server->process_.setProcessEnvironment(env);
    server->process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->process_.setStandardOutputFile(QProcess::nullDevice());
    server->process_.start(jackd, {"-r", "-d", "dummy", "-r", QString::number(rate), "-p",
                                   QString::number(period)});
    if (!server->process_.waitForStarted(5000)) {
        why = "jackd did not start";
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServerAnswers()) {
        if (server->process_.state() != QProcess::Running ||
            std::chrono::steady_clock::now() > until) {
            why = "jackd did not come up";
            return nullptr;
        }
        QThread::msleep(20);
    }
    return server;
}

JackServer::~JackServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void JackServer::kill() {
    process_.kill();
    process_.waitForFinished(2000);
}

}  // namespace orvane::test
