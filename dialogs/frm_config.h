#pragma once

#include <QDialog>

#include "midi/midi_control.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace orvane {

// The device dialog: chooses the MIDI output device and saves its number.
// Built anew for every opening; it reads the device list and the saved
// number when it is made.
class frmConfig final : public QDialog {
  public:
    frmConfig(MidiSystem& system, SettingsStore& settings, QWidget* parent = nullptr);

  private:
    void load();
    void save();

    clsMidi midi_;
    QLabel* Label1;
    QComboBox* cmbMidiDevice;
    QPushButton* cmdOK;
};

// Shows the device dialog modally over `parent` and returns when it closes.
void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent);

}  // namespace orvane
