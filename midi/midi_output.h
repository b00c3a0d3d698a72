#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/result.h"

namespace orvane {

// A message's due time is a Clock reading; kDueNow asks for "as soon as can be".
inline constexpr double kDueNow = -std::numeric_limits<double>::infinity();

// How long after its due time an output that schedules a message plays it:
// room for a sender a few milliseconds late. The built-in synthesizer and
// Orvane's own ports keep the same margin, so that they sound together.
inline constexpr double kLateSenderMargin = 0.008;

// One open MIDI output. Closing is destroying it.
class MidiOutput {
  public:
    virtual ~MidiOutput() = default;
    // Sends one packed short message. Words that are not valid channel
    // messages are dropped. May only be called from the GUI thread.
    virtual void send(std::int32_t word, double due) = 0;
};

class OwnPorts;

// The MIDI output devices of the system, by device number (-1 the default one).
class MidiSystem {
  public:
    virtual ~MidiSystem() = default;
    virtual int deviceCount() = 0;
    virtual std::string deviceName(int index) = 0;
    // The open device (never null), or why it cannot be opened, in words a
    // person reads under the program's own message.
    virtual Result<std::unique_ptr<MidiOutput>> open(int device) = 0;
    // Orvane's own ports, which other programs connect to (midi/own_ports.h);
    // nullptr where the system has none.
    virtual OwnPorts* ownPorts() { return nullptr; }
};

}  // namespace orvane
