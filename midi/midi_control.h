#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/midi_output.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/translate.h"

namespace orvane {

// A window's MIDI output handle. Sends to a closed handle are lost.
class MidiPort {
  public:
    bool isOpen() const { return output_ != nullptr; }
    void send(std::int32_t word, double due = kDueNow) const {
        if (output_) output_->send(word, due);
    }
    // Packs and sends one channel message; values that would not make a valid
    // MIDI message are not sent.
    void sendMessage(int kind, int channel, int data1, int data2, double due = kDueNow) const;
    // The plain close of the handle: the shared open flag is not touched.
    void closeHandle() { output_.reset(); }

  private:
    friend class modMidiControl;
    std::unique_ptr<MidiOutput> output_;
};

// The MIDI device list and the saved device number.
class clsMidi {
  public:
    clsMidi(MidiSystem& system, SettingsStore& settings) : system_(system), settings_(settings) {}
    int getDefaultMidiDeviceID() const;
    void setDefaultMidiDeviceID(int index);
    int getDeviceCount() const;
    std::string getDeviceName(int index) const;

  private:
    MidiSystem& system_;
    SettingsStore& settings_;
};

// Opens and closes the windows' ports on the saved device and keeps the one
// flag, MidiIsOpen, that all windows share.
class modMidiControl {
  public:
    static constexpr const char* kOpenFailedMessage =
        QT_TRANSLATE_NOOP("modMidiControl", "MIDIデバイスオープンに失敗しました");

    modMidiControl(MidiSystem& system, SettingsStore& settings);

    // Opens the saved device into `port` (an output it already holds is closed
    // first). A failure is shown through `dialogs`, the program's message
    // with the reason under it, and written to standard error.
    bool OpenMidiPort(MidiPort& port, Dialogs& dialogs);
    void CloseMidiPort(MidiPort& port);
    bool MidiIsOpen() const { return midiIsOpen_; }

    clsMidi& midi() { return *midi_; }
    MidiSystem& system() { return system_; }

  private:
    MidiSystem& system_;
    SettingsStore& settings_;
    std::unique_ptr<clsMidi> midi_;
    bool midiIsOpen_ = false;
};

}  // namespace orvane
