/*
 * Sends packed channel messages through a window's port, gives access to the device list and the
 * saved device number through settings, and opens or closes a window's port on the saved device
 * while keeping the one open flag.
 */
#include "midi/midi_control.h"

#include "midi/short_message.h"
#include "platform/log.h"
#include "settings/settings_values.h"

namespace orvane {

void MidiPort::sendMessage(int kind, int channel, int data1, int data2, double due) const {
    // A port with no output, or values that IsValidChannelMessage rejects, send nothing; only a
    // valid message is packed and handed over with its due time.
    if (!output_ || !IsValidChannelMessage(kind, channel, data1, data2)) return;
    output_->send(PackShortMessage(kind, channel, data1, data2), due);
}

int clsMidi::getDefaultMidiDeviceID() const {
    return ReadDeviceId(settings_);
}

void clsMidi::setDefaultMidiDeviceID(int index) {
    WriteDeviceId(settings_, index);
}

int clsMidi::getDeviceCount() const {
    return system_.deviceCount();
}

std::string clsMidi::getDeviceName(int index) const {
    return system_.deviceName(index);
}

modMidiControl::modMidiControl(MidiSystem& system, SettingsStore& settings)
    : system_(system), settings_(settings), midi_(std::make_unique<clsMidi>(system, settings)) {}

bool modMidiControl::OpenMidiPort(MidiPort& port, Dialogs& dialogs) {
    // A fresh clsMidi is made on each open, so the device number comes from the settings as they
    // are at this moment.
    midi_ = std::make_unique<clsMidi>(system_, settings_);
    const int device = midi_->getDefaultMidiDeviceID();
    // A handle left open would keep the device busy for nothing.
    port.output_.reset();
    auto opened = system_.open(device);
    if (!opened) {
        LogFailure("MIDI device " + std::to_string(device) + " does not open: " + opened.message());
        dialogs.message(Tr("modMidiControl", kOpenFailedMessage) + "\r\n" + opened.message());
        // A failed open leaves the port closed and clears the flag that all windows share.
        midiIsOpen_ = false;
        return false;
    }
    port.output_ = std::move(*opened);
    midiIsOpen_ = true;
    return true;
}

void modMidiControl::CloseMidiPort(MidiPort& port) {
    // Unlike MidiPort::closeHandle, this also clears the shared flag, whatever other windows still
    // hold.
    port.output_.reset();
    midiIsOpen_ = false;
}

}  // namespace orvane
