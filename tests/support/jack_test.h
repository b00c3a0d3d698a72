#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/jack_peer.h"
#include "tests/support/jack_server.h"

namespace orvane::test {

// Lets the event loop run until `done` holds or a graph change has had its time.
inline bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < JackServer::kGraphChangeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// A test with a JACK server of its own and another client ("peer") on it.
// Skipped where jackd is not installed; where it is (CI installs it), a
// server that does not come up fails the test.
class JackTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        server = JackServer::Start(why);
        if (!server) {
            if (why == "jackd is not installed") GTEST_SKIP() << why;
            FAIL() << why;
        }
        peer = JackPeer::Open();
        ASSERT_NE(peer, nullptr);
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<JackPeer> peer;
};

}  // namespace orvane::test
