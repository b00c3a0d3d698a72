#include "composer/midi_clock.h"

#include <algorithm>
#include <cmath>

#include "midi/own_ports.h"

namespace orvane {

void MidiClockOut::Start(const Sink& sink, double due) {
    running_ = true;
    stepLength_ = 0;
    if (sink.send) sink.send(kMidiStart, due);
}

// Step 1 falls due with step 0, at the start: it continues the run that
// step 0 began. The grid goes on by itself between steps, so dropped steps
// need nothing.
void MidiClockOut::Step(const Sink& sink, double due, double stepLength) {
    if (!running_ || stepLength == stepLength_) return;
    origin_ = due;
    stepLength_ = stepLength;
    if (sink.run) sink.run(due, stepLength / kClocksPerStep);
}

void MidiClockOut::Stop(const Sink& sink, double now) {
    if (!running_) return;
    running_ = false;
    double at = now;
    if (stepLength_ > 0 && now > origin_) {
        const double step = std::floor((now - origin_) / stepLength_);
        const double period = stepLength_ / kClocksPerStep;
        at = std::max(now, origin_ + step * stepLength_ + (kClocksPerStep - 1) * period);
    }
    if (sink.send) sink.send(kMidiStop, at);
}

void MidiClockOut::StopAfterStep(const Sink& sink, double due) {
    if (!running_) return;
    running_ = false;
    const double period = stepLength_ / kClocksPerStep;
    if (sink.send) sink.send(kMidiStop, due + (kClocksPerStep - 1) * period);
}

}  // namespace orvane
