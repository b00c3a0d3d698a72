#include "composer/midi_clock.h"

#include <algorithm>

#include "midi/own_ports.h"

namespace orvane {

void MidiClockOut::Start(const Send& send, double due) {
    running_ = true;
    clocked_ = false;
    lastDue_ = due;
    if (send) send(kMidiStart, due);
}

// Step 1 falls due with step 0, at the start: clocks for a moment already
// clocked are not sent again, so step 0's clocks stand for both.
void MidiClockOut::Step(const Send& send, double due, double stepLength) {
    if (!running_) return;
    for (int i = 0; i < kClocksPerStep; ++i) {
        const double at = due + stepLength * i / kClocksPerStep;
        if (clocked_ && at <= lastDue_) continue;
        clocked_ = true;
        lastDue_ = at;
        if (send) send(kMidiClock, at);
    }
}

void MidiClockOut::Stop(const Send& send, double now) {
    if (!running_) return;
    running_ = false;
    if (send) send(kMidiStop, std::max(now, lastDue_));
}

}  // namespace orvane
