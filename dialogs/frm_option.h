#pragma once

#include <QDialog>
#include <string>

#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/surface.h"

class QComboBox;
class QPushButton;

namespace orvane {

// The Composer's values that the option dialog changes.
struct OptionChoice {
    int MelodyInst = 0;  // MIDI program of the melody, 0..127
    int ScaleName = 0;   // scale mode, 0..2
    int Key = 0;         // the major key: its tonic's semitones above C, 0..11
    friend bool operator==(const OptionChoice&, const OptionChoice&) = default;
};

struct OptionServices {
    Dialogs& dialogs;           // reports a missing instrument-name file or sound settings
    Shell& shell;               // starts the system's sound settings
    std::string programFolder;  // where the instrument-name file lies: ProgramFolder()
};

// The option dialog: the melody instrument, the scale mode and the key. It reads the
// instrument names and draws itself when it is made; OK hands the chosen
// values back and closes, and is the only way it closes.
class frmOption final : public QDialog {
  public:
    frmOption(OptionChoice current, OptionServices services, QWidget* parent = nullptr);

    // The values in force: those handed in, until OK hands back the chosen ones.
    OptionChoice choice() const { return choice_; }
    // What is drawn on the dialog behind its controls.
    const Surface& surface() const { return surface_; }

    // Escape and the window manager's close do nothing: only OK closes.
    void reject() override {}

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void load();
    void handBack();

    OptionServices services_;
    OptionChoice choice_;
    Surface surface_;
    QComboBox* cmbInst;
    QComboBox* cmbMode;
    QComboBox* cmbKey;
    QPushButton* cmdSetupSND;
    QPushButton* cmdOK;
};

// The drawn parts, in the order the load draws them.
void DrawOptionFrame(Surface& s);
// The title bar's progress while the n-th instrument name (from 0) is listed.
void DrawLoadingBar(Surface& s, int n);
void DrawOptionTitle(Surface& s);

// Shows the option dialog modally over `parent`, open on `choice`; when it
// closes `choice` holds the choice made in it.
void ShowOptionDialog(OptionChoice& choice, const OptionServices& services, QWidget* parent);

}  // namespace orvane
