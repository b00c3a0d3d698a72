#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "midi/own_ports.h"
#include "midi/rtmidi_ports.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "settings/settings_values.h"
#include "sound/builtin_synth.h"

namespace orvane {

// The program's device list: number 0 (and -1, the default) is the built-in
// synthesizer; 1..n are the ALSA sequencer output ports in RtMidi's order.
// Opening a number below -1 opens the built-in synthesizer.
// The built-in synthesizer sounds each message at its due time on `clock`
// plus a fixed latency; the system ports send at once. Every output also sends
// on Orvane's own output port, or ("OWNPORTONLY") only there.
// How the built-in synthesizer plays with the settings of [SYNTH].
BuiltinSynth::AudioConfig AudioConfigFor(const SynthSettings& settings);

class DefaultMidiSystem final : public MidiSystem {
  public:
    explicit DefaultMidiSystem(const SettingsStore& settings);  // on the SteadyClock
    DefaultMidiSystem(const SettingsStore& settings, const Clock& clock);
    DefaultMidiSystem(const SettingsStore& settings, std::unique_ptr<SystemPorts> ports);
    // `ownPorts` opens Orvane's own ports; by default the system's APIs.
    DefaultMidiSystem(const SettingsStore& settings, const Clock& clock,
                      std::unique_ptr<SystemPorts> ports,
                      std::unique_ptr<OwnPortsOpener> ownPorts = nullptr);
    ~DefaultMidiSystem() override;

    int deviceCount() override;
    std::string deviceName(int index) override;
    Result<std::unique_ptr<MidiOutput>> open(int device) override;
    OwnPorts* ownPorts() override { return ownPorts_.get(); }

    BuiltinSynth& builtinSynth() { return *synth_; }

    static constexpr const char* kBuiltinName = "Built-in synthesizer (FluidSynth)";

  private:
    Result<std::unique_ptr<MidiOutput>> openDevice(int device);
    Result<std::unique_ptr<MidiOutput>> openBuiltin();

    const SettingsStore& settings_;
    std::unique_ptr<BuiltinSynth> synth_;
    std::unique_ptr<SystemPorts> ports_;
    // The ports as the last count found them: the names listed after a count
    // match it even when a port comes or goes meanwhile, and a listing asks
    // the system once.
    std::optional<std::vector<std::string>> portNames_;
    std::shared_ptr<OwnPorts> ownPorts_;
};

}  // namespace orvane
