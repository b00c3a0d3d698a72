#include "composer/midi_clock.h"

#include <algorithm>

#include "midi/own_ports.h"

namespace orvane {

void MidiClockOut::Start(const Send& send, double due) {
    running_ = true;
    lastDue_ = due;
    if (send) send(kMidiStart, due);
}

void MidiClockOut::Step(const Send& send, double due, double stepLength) {
    if (!running_) return;
    for (int i = 0; i < kClocksPerStep; ++i) {
        lastDue_ = due + stepLength * i / kClocksPerStep;
        if (send) send(kMidiClock, lastDue_);
    }
}

void MidiClockOut::Stop(const Send& send, double now) {
    if (!running_) return;
    running_ = false;
    if (send) send(kMidiStop, std::max(now, lastDue_));
}

}  // namespace orvane
