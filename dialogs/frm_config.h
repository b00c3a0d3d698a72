#pragma once

#include <QDialog>

#include "midi/midi_control.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace orvane {

// The device dialog: chooses the MIDI output device and saves its number.
// Where the system gives Orvane ports of its own, the list ends with the own
// output port alone (saved under a key of its own, so that device numbers
// keep their meaning), and a second list chooses another program's MIDI
// output (a keyboard) to play Orvane through its own input.
// Built anew for every opening; it reads the device lists and the saved
// choices when it is made.
class frmConfig final : public QDialog {
  public:
    frmConfig(MidiSystem& system, SettingsStore& settings, QWidget* parent = nullptr);

  private:
    void load();
    void loadInputs(OwnPorts& own);
    void save();

    clsMidi midi_;
    MidiSystem& system_;
    SettingsStore& settings_;
    QLabel* Label1;
    QComboBox* cmbMidiDevice;
    QLabel* Label2;
    QComboBox* cmbMidiInput;
    QPushButton* cmdOK;
    // The device list's entry for the own output port alone, or -1.
    int ownPortEntry_ = -1;
};

// Shows the device dialog modally over `parent` and returns when it closes.
void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent);

}  // namespace orvane
