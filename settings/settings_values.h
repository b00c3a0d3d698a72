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
};
SynthSettings ReadSynthSettings(const SettingsStore& store);

}  // namespace orvane
