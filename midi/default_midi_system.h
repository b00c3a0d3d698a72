#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/builtin_synth.h"
#include "midi/midi_output.h"
#include "midi/rtmidi_ports.h"
#include "platform/clock.h"
#include "platform/settings_store.h"

namespace orvane {

// The program's device list: number 0 (and -1, the default) is the built-in
// synthesizer; 1..n are the ALSA sequencer output ports in RtMidi's order.
// Opening a number below -1 opens the built-in synthesizer.
// The built-in synthesizer sounds each message at its due time on `clock`
// plus a fixed latency; the system ports send at once.
class DefaultMidiSystem final : public MidiSystem {
public:
    explicit DefaultMidiSystem(const SettingsStore& settings);  // on the SteadyClock
    DefaultMidiSystem(const SettingsStore& settings, const Clock& clock);
    DefaultMidiSystem(const SettingsStore& settings, std::unique_ptr<SystemPorts> ports);
    DefaultMidiSystem(const SettingsStore& settings, const Clock& clock,
                      std::unique_ptr<SystemPorts> ports);
    ~DefaultMidiSystem() override;

    int deviceCount() override;
    std::string deviceName(int index) override;
    std::unique_ptr<MidiOutput> open(int device) override;

    BuiltinSynth& builtinSynth() { return *synth_; }

    static constexpr const char* kBuiltinName = "Built-in synthesizer (FluidSynth)";

private:
    const SettingsStore& settings_;
    std::unique_ptr<BuiltinSynth> synth_;
    std::unique_ptr<SystemPorts> ports_;
    // The ports as the last count found them: the names listed after a count
    // match it even when a port comes or goes meanwhile, and a listing asks
    // the system once.
    std::optional<std::vector<std::string>> portNames_;
};

}  // namespace orvane
