#include "dialogs/frm_config.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "midi/own_ports.h"
#include "platform/qt_window.h"
#include "platform/translate.h"
#include "settings/settings_values.h"

namespace orvane {

frmConfig::frmConfig(MidiSystem& system, SettingsStore& settings, QWidget* parent)
    : QDialog(parent), midi_(system, settings), system_(system), settings_(settings) {
    // A dialog with a parent is transient for it, which keeps it off the task bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(TrQ("frmConfig", "Config"));
    setFixedSize(462, 139);
    setFont(WindowFont("MS UI Gothic", 9));

    Label1 = new QLabel(TrQ("frmConfig", "MIDI再生デバイス"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 101, 17);

    cmbMidiDevice = new QComboBox(this);
    cmbMidiDevice->setObjectName("cmbMidiDevice");
    cmbMidiDevice->setEditable(false);
    cmbMidiDevice->setGeometry(8, 24, 445, 20);

    Label2 = new QLabel(TrQ("frmConfig", "MIDI入力デバイス"), this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 52, 101, 17);

    cmbMidiInput = new QComboBox(this);
    cmbMidiInput->setObjectName("cmbMidiInput");
    cmbMidiInput->setEditable(false);
    cmbMidiInput->setGeometry(8, 68, 445, 20);

    cmdOK = new QPushButton(TrQ("frmConfig", "設定"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(170, 100, 121, 29);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { save(); });

    load();
    CentreOnScreen(*this);
}

void frmConfig::load() {
    const int count = midi_.getDeviceCount();
    for (int n = 0; n < count; ++n) {
        cmbMidiDevice->addItem(QString::fromStdString(midi_.getDeviceName(n)));
    }
    // -1, the default device, is the built-in synthesizer, which the list
    // shows as its first entry. A saved number that names no entry (a port
    // unplugged since) also falls back to it rather than to no selection.
    const int saved = midi_.getDefaultMidiDeviceID();
    cmbMidiDevice->setCurrentIndex(saved >= 0 && saved < count ? saved : count > 0 ? 0 : -1);

    cmbMidiInput->addItem(TrQ("frmConfig", "なし"), QString());
    OwnPorts* own = system_.ownPorts();
    if (!own) return;
    ownPortEntry_ = cmbMidiDevice->count();
    cmbMidiDevice->addItem(TrQ("frmConfig", "Orvaneの出力ポートのみ (ほかの音は出さない)"));
    if (ReadOwnPortOnly(settings_)) cmbMidiDevice->setCurrentIndex(ownPortEntry_);
    loadInputs(*own);
}

// A saved input that is not there now (a keyboard unplugged) stays listed, so
// that saving the output device does not forget it.
void frmConfig::loadInputs(OwnPorts& own) {
    const std::string saved = ReadMidiInput(settings_);
    std::vector<std::string> names = own.sources();
    if (!saved.empty() && std::find(names.begin(), names.end(), saved) == names.end()) {
        names.push_back(saved);
    }
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        cmbMidiInput->addItem(text, text);
        if (name == saved) cmbMidiInput->setCurrentIndex(cmbMidiInput->count() - 1);
    }
}

// With nothing selected (no devices at all) this saves -1, the default device.
// The own port alone leaves the saved device number as it was.
void frmConfig::save() {
    const int device = cmbMidiDevice->currentIndex();
    const bool ownPortAlone = ownPortEntry_ >= 0 && device == ownPortEntry_;
    if (!ownPortAlone) midi_.setDefaultMidiDeviceID(device);
    if (ownPortEntry_ >= 0) {
        WriteOwnPortOnly(settings_, ownPortAlone);
        WriteMidiInput(settings_, cmbMidiInput->currentData().toString().toStdString());
    }
    accept();
}

void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent) {
    frmConfig dialog(system, settings, parent);
    dialog.exec();
}

}  // namespace orvane
