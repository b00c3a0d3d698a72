#pragma once

#include <cstdint>
#include <functional>

namespace orvane {

// MIDI clock for the rest of the studio, which follows the performance by it:
// Start when a performance starts, 24 clocks a beat while it runs (three a
// step, on the accompaniment's grid) and Stop when it ends. The clocks
// themselves are kept by the port, from runs handed over here (a run's
// origin and the seconds between its clocks): a hold-up of the performance
// loop, which drops the steps that fell due meanwhile, drops no clock, and
// the follower stays in phase with the grid.
class MidiClockOut {
  public:
    // Where the clock goes: Start and Stop with their due times (Clock
    // readings), and the clock runs between them (OwnPorts::Hold::clockRun).
    struct Sink {
        std::function<void(std::uint8_t status, double due)> send;
        std::function<void(double origin, double period)> run;
    };

    // A performance starts (or starts anew) with its step 0 due at `due`.
    void Start(const Sink& sink, double due);
    // A step due at `due` is played; the next one falls due `stepLength`
    // later. A new step length starts a new run at `due`.
    void Step(const Sink& sink, double due, double stepLength);
    // The performance stops at `now`. Stop goes once the step under way has
    // had its three clocks, so that the clocks since Start come to three per
    // step of the grid. Nothing when no performance runs.
    void Stop(const Sink& sink, double now);
    // The performance ends after the step due at `due`, the one played last:
    // Stop goes with that step's last clock, handed over ahead of it, so that
    // the clocks since Start come to three per step played. Nothing when no
    // performance runs.
    void StopAfterStep(const Sink& sink, double due);

    static constexpr int kClocksPerStep = 3;

  private:
    bool running_ = false;
    double origin_ = 0;      // of the run in force
    double stepLength_ = 0;  // of the run in force; 0: none yet
};

}  // namespace orvane
