#pragma once

#include <limits>

namespace orvane {

// The clocks of MIDI clock runs (OwnPortsClient::clockRun), one after the
// other, for whatever keeps time where the clocks leave: JACK's process
// callback, the ALSA client's clock thread. Plain arithmetic on moments in
// seconds, no allocation and no lock, so it may run on a real-time thread.
class ClockRunner {
  public:
    // From `origin` on, one clock every `period` seconds, in place of the run
    // before. A clock that would come less than half a period after the last
    // one given is left out, so that a run taking over late neither repeats
    // a clock nor crowds two together. A period that is no positive number
    // ends the run instead.
    void begin(double origin, double period);
    // No clock until the next run: a Start or a Stop has gone. The next run
    // counts afresh from its origin.
    void end();
    bool running() const { return running_; }
    // The moment of the next clock. Only while running.
    double next() const { return origin_ + static_cast<double>(index_) * period_; }
    // Whether the next clock goes before a message at `moment`: a clock on
    // the moment of a Start or a Stop goes before it. Moments reached by
    // different sums (a run's origin plus its periods, a Stop's due time)
    // differ in their last bits, so a microsecond counts as the same moment.
    bool nextComesBy(double moment) const { return running_ && next() <= moment + 1e-6; }
    // The next clock has been given.
    void advance();

  private:
    static constexpr double kNever = -std::numeric_limits<double>::infinity();
    double origin_ = 0;
    double period_ = 0;
    long long index_ = 0;
    double last_ = kNever;
    bool running_ = false;
};

}  // namespace orvane
