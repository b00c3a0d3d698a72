#include "dialogs/frm_config.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/qt_window.h"
#include "platform/translate.h"

namespace orvane {

frmConfig::frmConfig(MidiSystem& system, SettingsStore& settings, QWidget* parent)
    : QDialog(parent), midi_(system, settings) {
    // A dialog with a parent is transient for it, which keeps it off the task bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(TrQ("frmConfig", "Config"));
    setFixedSize(462, 115);
    setFont(WindowFont("MS UI Gothic", 9));

    Label1 = new QLabel(TrQ("frmConfig", "MIDI再生デバイス"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 101, 17);

    cmbMidiDevice = new QComboBox(this);
    cmbMidiDevice->setObjectName("cmbMidiDevice");
    cmbMidiDevice->setEditable(false);
    cmbMidiDevice->setGeometry(8, 24, 445, 20);

    cmdOK = new QPushButton(TrQ("frmConfig", "設定"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(170, 76, 121, 29);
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
}

// With nothing selected (no devices at all) this saves -1, the default device.
void frmConfig::save() {
    midi_.setDefaultMidiDeviceID(cmbMidiDevice->currentIndex());
    accept();
}

void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent) {
    frmConfig dialog(system, settings, parent);
    dialog.exec();
}

}  // namespace orvane
