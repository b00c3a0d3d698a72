#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace orvane::test {

// The rules by which a test of a real-time path tells a stall of the machine
// from a fault of the program. These machines are shared and now and then
// stand still for 100 ms and more; a measurement across such a stall says
// nothing about the program. So a test measures in tries: each try reports
// whether it saw a sign of a stall (the sound server's xruns, the output's
// longest wait between two requests, a watch thread that overslept), and a
// stalled try is measured again. The first try without a stall decides,
// pass or fail: a fault of the program fails every quiet try. Where every
// try stalled, the machine was too busy to tell, and the test is skipped
// with the signs it saw.

// What one try saw: nothing, or a sign of a stall.
struct Stall {
    bool seen = false;
    std::string sign;
};

// A stall when `seen`, told by `sign`.
inline Stall StallIf(bool seen, const std::string& sign) {
    return seen ? Stall{true, sign} : Stall{};
}

// Tries a measurement this many times at most.
constexpr int kStallTries = 5;
// A wait longer than this beyond its length is a stall of the machine: the
// bench's stall watch saw the processors stand still for 15 ms and more.
constexpr std::chrono::milliseconds kStallThreshold{15};

// Runs `attempt` (a callable returning a Stall) until a try without a stall,
// `tries` at most. True when such a try was made: the caller then checks
// what that try measured. False when every try stalled; `why` then holds
// their signs, for the caller to skip with.
template <typename Attempt>
bool UntilNotStalled(Attempt&& attempt, std::string& why, int tries = kStallTries) {
    why.clear();
    for (int i = 0; i < tries; ++i) {
        const Stall stall = attempt();
        if (!stall.seen) return true;
        why += "try " + std::to_string(i + 1) + ": " + stall.sign + "\n";
    }
    why = "the machine stalled in every try:\n" + why;
    return false;
}

// A thread that sleeps a millisecond at a time and keeps the longest it
// overslept: how long this process could not run, on a processor of its own
// choosing. It misses a stall of another process's threads (a server's).
class StallWatch {
  public:
    StallWatch();
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest oversleep since the start or the last restart().
    std::chrono::milliseconds longest() const;
    void restart();
    // A Stall when it overslept by more than `threshold`.
    Stall stall(std::chrono::milliseconds threshold = kStallThreshold) const;

  private:
    std::atomic<bool> running_{true};
    std::atomic<long> longestUs_{0};
    std::thread thread_;
};

}  // namespace orvane::test
