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

// "ORVANE"/"SETTING"/"KEY": the major key the Composer plays in, as its
// tonic's semitones above C, 0..11; anything else reads as 0, C.
int ReadKey(const SettingsStore& store);
void WriteKey(SettingsStore& store, int key);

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
    // "JACKCONNECT": "0" leaves the JACK output's ports unconnected; anything
    // else connects them to the system's playback ports.
    bool jackConnect = true;
    // "VOLUME": the built-in synthesizer's level in decibels, chosen beside
    // the SoundFont (SoundFonts differ in loudness); 0 when unset or unusable.
    int volumeDb = 0;
};
// The range of "LATENCY" that is taken; other values read as unset.
inline constexpr int kMinLatencyMs = 2;
inline constexpr int kMaxLatencyMs = 500;
// The range of "VOLUME" that is taken; other values read as 0.
inline constexpr int kMinVolumeDb = -24;
inline constexpr int kMaxVolumeDb = 12;
SynthSettings ReadSynthSettings(const SettingsStore& store);
// "SOUNDFONT": the file's path, or empty for the system's default.
void WriteSoundFont(SettingsStore& store, const std::string& path);
// "VOLUME": decibels, a whole number.
void WriteSynthVolume(SettingsStore& store, int volumeDb);

// "Orvane"/"MIDI"/"OWNPORTS": the MIDI API that carries Orvane's own ports:
// "alsa", "jack" or "none"; anything else (unset) chooses by itself.
enum class OwnPortsChoice { Auto, Alsa, Jack, None };
OwnPortsChoice ReadOwnPortsChoice(const SettingsStore& store);

// "Orvane"/"MIDI"/"OWNPORTONLY": "1" sends to Orvane's own output port alone,
// whatever DEVICEID names; anything else sends to that device as well.
bool ReadOwnPortOnly(const SettingsStore& store);
void WriteOwnPortOnly(SettingsStore& store, bool only);

// "Orvane"/"MIDI"/"INPUT": the name of another program's MIDI port whose
// notes play Orvane, connected to Orvane's own input; empty for none.
std::string ReadMidiInput(const SettingsStore& store);
void WriteMidiInput(SettingsStore& store, const std::string& port);

// "Orvane"/"MIDI"/"SPLIT": keys below it choose the chord, keys from it up
// play the melody. 0..128; anything else reads as 60, middle C.
inline constexpr int kDefaultKeyboardSplit = 60;
int ReadKeyboardSplit(const SettingsStore& store);

}  // namespace orvane
