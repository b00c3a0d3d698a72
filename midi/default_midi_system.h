#pragma once

#include <memory>

#include "midi/builtin_synth.h"
#include "midi/midi_output.h"
#include "midi/rtmidi_ports.h"
#include "platform/settings_store.h"

namespace orvane {

// The program's device list: number 0 (and -1, the default) is the built-in
// synthesizer; 1..n are the ALSA sequencer output ports in RtMidi's order.
class DefaultMidiSystem final : public MidiSystem {
public:
    explicit DefaultMidiSystem(const SettingsStore& settings);
    DefaultMidiSystem(const SettingsStore& settings, std::unique_ptr<SystemPorts> ports);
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
};

}  // namespace orvane
