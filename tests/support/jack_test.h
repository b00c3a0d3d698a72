#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/jack_peer.h"
#include "tests/support/jack_server.h"

namespace orvane::test {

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
