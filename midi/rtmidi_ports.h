#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/midi_output.h"

namespace orvane {

// The ALSA sequencer's output ports through RtMidi. Without an ALSA sequencer
// (no /dev/snd/seq) there are simply no ports. RtMidi's JACK API is never used:
// opening a port through it crashes when no JACK server runs.
class SystemPorts {
  public:
    virtual ~SystemPorts() = default;
    // Reads the port list anew.
    virtual std::vector<std::string> portNames() = 0;
    // The open port (never null), or why it cannot be opened.
    virtual Result<std::unique_ptr<MidiOutput>> open(int port) = 0;
};

class RtMidiPorts final : public SystemPorts {
  public:
    std::vector<std::string> portNames() override;
    Result<std::unique_ptr<MidiOutput>> open(int port) override;
};

}  // namespace orvane
