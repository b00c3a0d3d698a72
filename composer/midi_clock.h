#pragma once

#include <cstdint>
#include <functional>

namespace orvane {

// MIDI clock for the rest of the studio, which follows the performance by it:
// Start when a performance starts, 24 clocks a beat while it runs (three a
// step, so they follow every change of tempo) and Stop when it ends, each
// message with its due time (a Clock reading).
class MidiClockOut {
  public:
    using Send = std::function<void(std::uint8_t status, double due)>;

    // A performance starts (or starts anew) with its step 0 due at `due`.
    void Start(const Send& send, double due);
    // A step due at `due` is played; the next one falls due `stepLength` later.
    void Step(const Send& send, double due, double stepLength);
    // The performance stops at `now`: Stop goes after every clock already
    // sent. Nothing when no performance runs.
    void Stop(const Send& send, double now);

    static constexpr int kClocksPerStep = 3;

  private:
    bool running_ = false;
    bool clocked_ = false;  // a clock has been sent since the start
    double lastDue_ = 0;    // of the last message sent
};

}  // namespace orvane
