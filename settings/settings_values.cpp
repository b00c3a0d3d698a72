/*
 * Reads and writes each kept value through a SettingsStore, turning unusable text into a fixed
 * default instead of failing. Reads parse whole numbers and check a range; a missing key reads as
 * its default text. The store ignores case in names, so the "ORVANE" and "Orvane" applications
 * used here share one file.
 */
#include "settings/settings_values.h"

#include <QString>

#include "platform/number_text.h"

namespace orvane {

int ReadMelodyInst(const SettingsStore& store) {
    const auto value = ParseWholeNumber(store.readSetting("ORVANE", "SETTING", "INST", "81"));
    // "128", "-1" and "abc" all read as kDefaultMelodyInst.
    return value && *value >= 0 && *value <= 127 ? *value : kDefaultMelodyInst;
}

void WriteMelodyInst(SettingsStore& store, int program) {
    store.writeSetting("ORVANE", "SETTING", "INST", std::to_string(program));
}

int ReadKey(const SettingsStore& store) {
    const auto value = ParseWholeNumber(store.readSetting("ORVANE", "SETTING", "KEY", "0"));
    return value && *value >= 0 && *value <= 11 ? *value : 0;
}

void WriteKey(SettingsStore& store, int key) {
    store.writeSetting("ORVANE", "SETTING", "KEY", std::to_string(key));
}

int ReadDeviceId(const SettingsStore& store) {
    const auto value = ParseWholeNumber(store.readSetting("Orvane", "MIDI", "DEVICEID", "-1"));
    // No device number lies below -1: such a text names no device.
    return value && *value >= kMapperDevice ? *value : kMapperDevice;
}

void WriteDeviceId(SettingsStore& store, int device) {
    store.writeSetting("Orvane", "MIDI", "DEVICEID", std::to_string(device));
}

SynthSettings ReadSynthSettings(const SettingsStore& store) {
    SynthSettings s{store.readSetting("Orvane", "SYNTH", "SOUNDFONT", ""),
                    store.readSetting("Orvane", "SYNTH", "AUDIODRIVER", ""),
                    store.readSetting("Orvane", "SYNTH", "AUDIOFILE", "")};
    const auto latency = ParseWholeNumber(store.readSetting("Orvane", "SYNTH", "LATENCY", ""));
    // A latency that cannot be parsed or lies out of range, such as "1" or "600", leaves the field
    // at 0.
    if (latency && *latency >= kMinLatencyMs && *latency <= kMaxLatencyMs) s.latencyMs = *latency;
    // An empty audio file name gets a fixed default name.
    if (s.audioFile.empty()) s.audioFile = "fluidsynth.wav";
    // The optional is compared with 0, so "0" gives false. An unset or unparsable text gives no
    // value, which is unequal to 0, so it reads as true; "5" is true as well.
    s.jackConnect = ParseWholeNumber(store.readSetting("Orvane", "SYNTH", "JACKCONNECT", "")) != 0;
    const auto volume = ParseWholeNumber(store.readSetting("Orvane", "SYNTH", "VOLUME", ""));
    // As with latency, "-30" or "20" leaves 0 dB.
    if (volume && *volume >= kMinVolumeDb && *volume <= kMaxVolumeDb) s.volumeDb = *volume;
    return s;
}

void WriteSoundFont(SettingsStore& store, const std::string& path) {
    store.writeSetting("Orvane", "SYNTH", "SOUNDFONT", path);
}

void WriteSynthVolume(SettingsStore& store, int volumeDb) {
    store.writeSetting("Orvane", "SYNTH", "VOLUME", std::to_string(volumeDb));
}

OwnPortsChoice ReadOwnPortsChoice(const SettingsStore& store) {
    const QString text =
        QString::fromStdString(store.readSetting("Orvane", "MIDI", "OWNPORTS", "")).trimmed();
    // Blanks around the text are trimmed and case is ignored, so " JACK " chooses Jack. Anything
    // unrecognised, the empty text included, is Auto.
    if (text.compare("alsa", Qt::CaseInsensitive) == 0) return OwnPortsChoice::Alsa;
    if (text.compare("jack", Qt::CaseInsensitive) == 0) return OwnPortsChoice::Jack;
    if (text.compare("none", Qt::CaseInsensitive) == 0) return OwnPortsChoice::None;
    return OwnPortsChoice::Auto;
}

bool ReadOwnPortOnly(const SettingsStore& store) {
    // Only a text that parses to exactly 1 is true; an unparsable text gives no value, which is
    // unequal to 1.
    return ParseWholeNumber(store.readSetting("Orvane", "MIDI", "OWNPORTONLY", "0")) == 1;
}

void WriteOwnPortOnly(SettingsStore& store, bool only) {
    store.writeSetting("Orvane", "MIDI", "OWNPORTONLY", only ? "1" : "0");
}

std::string ReadMidiInput(const SettingsStore& store) {
    return store.readSetting("Orvane", "MIDI", "INPUT", "");
}

void WriteMidiInput(SettingsStore& store, const std::string& port) {
    store.writeSetting("Orvane", "MIDI", "INPUT", port);
}

int ReadKeyboardSplit(const SettingsStore& store) {
    const auto value = ParseWholeNumber(store.readSetting("Orvane", "MIDI", "SPLIT", "60"));
    // 128 is accepted: with the split above every key, every key chooses the chord.
    return value && *value >= 0 && *value <= 128 ? *value : kDefaultKeyboardSplit;
}

}  // namespace orvane
