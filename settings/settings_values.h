#pragma once

#include <string>

#include "platform/settings_store.h"

namespace orvane {

// The values the program keeps between runs, and how unusable texts read.
inline constexpr int kDefaultMelodyInst = 81;
inline constexpr int kMapperDevice = -1;

// "ORVANE"/"SETTING"/"INST": a whole number 0..127, anything else reads as 81.
int ReadMelodyInst(const SettingsStore& store);
void WriteMelodyInst(SettingsStore& store, int program);

// "Orvane"/"MIDI"/"DEVICEID": a whole number from -1 up, anything else reads
// as -1, the default device.
int ReadDeviceId(const SettingsStore& store);
void WriteDeviceId(SettingsStore& store, int device);

// "Orvane"/"SYNTH": how the built-in synthesizer plays. Empty when unset.
struct SynthSettings {
    std::string soundFont;    // "SOUNDFONT"
    std::string audioDriver;  // "AUDIODRIVER"
    std::string audioFile;    // "AUDIOFILE", for the "file" driver
    // "LATENCY": the buffer in milliseconds asked of the sound server; 0 when
    // unset or unusable, for the program's own choice.
    int latencyMs = 0;
};
// The range of "LATENCY" that is taken; other values read as unset.
inline constexpr int kMinLatencyMs = 2;
inline constexpr int kMaxLatencyMs = 500;
SynthSettings ReadSynthSettings(const SettingsStore& store);

}  // namespace orvane
