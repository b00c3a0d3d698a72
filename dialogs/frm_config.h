#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_control.h"
#include "platform/dialogs.h"
#include "sound/builtin_synth.h"
#include "sound/soundfont_list.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace orvane {

// What the device dialog needs to choose the built-in synthesizer's SoundFont.
struct SoundFontChoice {
    // Takes the chosen sound when the choice is set; null where no synth plays.
    BuiltinSynth* synth = nullptr;
    // Where the installed SoundFonts are listed from.
    std::vector<std::string> folders = SystemSoundFontFolders();
    // "Other…"'s file dialog and the load's failure; null for Qt's own.
    Dialogs* dialogs = nullptr;
};

// The device dialog: chooses the MIDI output device and saves its number.
// Where the system gives Orvane ports of its own, the list ends with the own
// output port alone (saved under a key of its own, so that device numbers
// keep their meaning), and a second list chooses another program's MIDI
// output (a keyboard) to play Orvane through its own input.
// Beside the devices, the built-in synthesizer's SoundFont: the system's
// default, the installed ones, or another file. A chosen SoundFont is loaded
// at once, so that one that will not load is refused while the dialog is
// open and the sound stays as it was; setting hands it to the synthesizer.
// Beside it, the synthesizer's volume in decibels (SoundFonts differ in
// loudness), which setting saves and applies at once.
// Built anew for every opening; it reads the device lists and the saved
// choices when it is made.
class frmConfig final : public QDialog {
  public:
    frmConfig(MidiSystem& system, SettingsStore& settings, SoundFontChoice soundFonts = {},
              QWidget* parent = nullptr);
    ~frmConfig() override;

  private:
    void load();
    void showSoundDestination();
    void loadInputs(OwnPorts& own);
    void loadSoundFonts();
    void saveVolume();
    int listedSoundFont(const std::string& path);
    int addSoundFont(const std::string& path);
    void chooseSoundFont(int entry);
    std::string soundFontOf(int entry);
    bool loadSoundFont(const std::string& path);
    void save();
    Dialogs& dialogs();

    clsMidi midi_;
    MidiSystem& system_;
    SettingsStore& settings_;
    QLabel* Label1;
    QComboBox* cmbMidiDevice;
    QLabel* Label3;
    QComboBox* cmbSoundFont;
    QLabel* Label4;
    QSpinBox* spnVolume;
    QLabel* Label2;
    QComboBox* cmbMidiInput;
    QLabel* lblSound;
    QPushButton* cmdOK;
    // The device list's entry for the own output port alone, or -1.
    int ownPortEntry_ = -1;
    SoundFontChoice soundFonts_;
    std::unique_ptr<Dialogs> ownDialogs_;
    // The SoundFont list's entries: the saved one, the one chosen now (the
    // list goes back to it when a choice fails), and "Other…", the last.
    int savedSoundFont_ = 0;
    int chosenSoundFont_ = 0;
    int otherSoundFont_ = 0;
    // The chosen SoundFont, loaded; none while the saved one is chosen.
    std::optional<LoadedSoundFont> chosenSound_;
};

// Shows the device dialog modally over `parent` and returns when it closes.
void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent,
                      SoundFontChoice soundFonts = {});

}  // namespace orvane
