#include "dialogs/frm_config.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <filesystem>

#include "dialogs/soundfont_load.h"
#include "midi/own_ports.h"
#include "platform/log.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_window.h"
#include "platform/translate.h"
#include "settings/settings_values.h"
#include "sound/default_midi_system.h"

namespace orvane {
namespace {

FileFilter SoundFontFileType() {
    return {Tr("frmConfig", "SoundFont (*.sf2 *.sf3)"), "*.sf2 *.sf3"};
}

// The folder "Other…" opens in: the first of the system's that exists.
std::string FirstSoundFontFolder(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) return folder;
    }
    return {};
}

}  // namespace

frmConfig::frmConfig(MidiSystem& system, SettingsStore& settings, SoundFontChoice soundFonts,
                     QWidget* parent)
    : QDialog(parent),
      midi_(system, settings),
      system_(system),
      settings_(settings),
      soundFonts_(std::move(soundFonts)) {
    // A dialog with a parent is transient for it, which keeps it off the task bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(TrQ("frmConfig", "Config"));
    setFixedSize(462, 203);
    setFont(WindowFont("MS UI Gothic", 9));

    Label1 = new QLabel(TrQ("frmConfig", "MIDI再生デバイス"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 101, 17);

    cmbMidiDevice = new QComboBox(this);
    cmbMidiDevice->setObjectName("cmbMidiDevice");
    cmbMidiDevice->setEditable(false);
    cmbMidiDevice->setGeometry(8, 24, 445, 20);

    Label3 = new QLabel(TrQ("frmConfig", "内蔵シンセサイザーのSoundFont"), this);
    Label3->setObjectName("Label3");
    Label3->setGeometry(8, 52, 355, 17);

    cmbSoundFont = new QComboBox(this);
    cmbSoundFont->setObjectName("cmbSoundFont");
    cmbSoundFont->setEditable(false);
    cmbSoundFont->setGeometry(8, 68, 355, 20);

    Label4 = new QLabel(TrQ("frmConfig", "音量"), this);
    Label4->setObjectName("Label4");
    Label4->setGeometry(371, 52, 82, 17);

    spnVolume = new QSpinBox(this);
    spnVolume->setObjectName("spnVolume");
    spnVolume->setRange(kMinVolumeDb, kMaxVolumeDb);
    spnVolume->setSuffix(" dB");
    spnVolume->setGeometry(371, 68, 82, 20);
    spnVolume->setValue(ReadSynthSettings(settings_).volumeDb);
    Label4->setBuddy(spnVolume);

    Label2 = new QLabel(TrQ("frmConfig", "MIDI入力デバイス"), this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(8, 96, 101, 17);

    cmbMidiInput = new QComboBox(this);
    cmbMidiInput->setObjectName("cmbMidiInput");
    cmbMidiInput->setEditable(false);
    cmbMidiInput->setGeometry(8, 112, 445, 20);

    lblSound = new QLabel(this);
    lblSound->setObjectName("lblSound");
    lblSound->setGeometry(8, 140, 445, 17);
    showSoundDestination();

    cmdOK = new QPushButton(TrQ("frmConfig", "設定"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(170, 164, 121, 29);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { save(); });

    load();
    loadSoundFonts();
    connect(cmbSoundFont, &QComboBox::activated, this,
            [this](int entry) { chooseSoundFont(entry); });
    CentreOnScreen(*this);
}

frmConfig::~frmConfig() = default;

// Which sound server the built-in synthesizer plays to and how long a note
// waits there: the running output's, else the one it would open.
void frmConfig::showSoundDestination() {
    if (!soundFonts_.synth) return;
    const BuiltinSynth::Destination to =
        soundFonts_.synth->destination(AudioConfigFor(ReadSynthSettings(settings_)));
    const QString server = QString::fromStdString(to.server);
    lblSound->setText(to.latencySeconds > 0
                          ? TrQ("frmConfig", "内蔵シンセサイザーの再生先: %1 (遅延 %2 ms)")
                                .arg(server)
                                .arg(1000 * to.latencySeconds, 0, 'f', 1)
                          : TrQ("frmConfig", "内蔵シンセサイザーの再生先: %1").arg(server));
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

// The system's default first (an empty setting), then the installed
// SoundFonts, the saved file if it is none of them, and "Other…".
void frmConfig::loadSoundFonts() {
    const std::string standard = BuiltinSynth::FindSoundFont("");
    cmbSoundFont->addItem(TrQ("frmConfig", "標準") + " (" +
                              (standard.empty() ? TrQ("frmConfig", "なし")
                                                : QString::fromStdString(SoundFontName(standard))) +
                              ")",
                          QString());
    for (const InstalledSoundFont& font : ListSoundFonts(soundFonts_.folders)) {
        const QString path = QString::fromStdString(font.path);
        cmbSoundFont->addItem(QString::fromStdString(font.name), path);
        cmbSoundFont->setItemData(cmbSoundFont->count() - 1, path, Qt::ToolTipRole);
    }
    otherSoundFont_ = cmbSoundFont->count();
    cmbSoundFont->addItem(TrQ("frmConfig", "その他…"));
    const std::string saved = ReadSynthSettings(settings_).soundFont;
    savedSoundFont_ = listedSoundFont(saved);
    if (savedSoundFont_ < 0) savedSoundFont_ = addSoundFont(saved);
    chosenSoundFont_ = savedSoundFont_;
    cmbSoundFont->setCurrentIndex(savedSoundFont_);
}

// The entry of the SoundFont at `path` (a link finds the file's entry), or
// -1 when the list has none.
int frmConfig::listedSoundFont(const std::string& path) {
    if (path.empty()) return 0;
    std::error_code ec;
    const std::string file = std::filesystem::weakly_canonical(path, ec).string();
    for (int entry = 1; entry < otherSoundFont_; ++entry) {
        const std::string listed = soundFontOf(entry);
        if (listed == path || (!ec && listed == file)) return entry;
    }
    return -1;
}

// Adds an entry for another file, before "Other…".
int frmConfig::addSoundFont(const std::string& path) {
    const QString text = QString::fromStdString(path);
    cmbSoundFont->insertItem(otherSoundFont_, QString::fromStdString(SoundFontName(path)), text);
    cmbSoundFont->setItemData(otherSoundFont_, text, Qt::ToolTipRole);
    return otherSoundFont_++;
}

std::string frmConfig::soundFontOf(int entry) {
    return cmbSoundFont->itemData(entry).toString().toStdString();
}

// A SoundFont that will not load leaves the list at the one chosen before.
void frmConfig::chooseSoundFont(int entry) {
    std::string path = soundFontOf(entry);
    if (entry == otherSoundFont_) {
        path = dialogs().openFile(SoundFontFileType(), FirstSoundFontFolder(soundFonts_.folders),
                                  Tr("frmConfig", "SoundFontを選ぶ"));
        entry = path.empty() ? chosenSoundFont_ : listedSoundFont(path);
    }
    if (entry == savedSoundFont_) {
        // The synthesizer has it already, or loads it when it first opens.
        chosenSound_.reset();
    } else if (entry != chosenSoundFont_) {
        if (!loadSoundFont(path)) {
            entry = chosenSoundFont_;
        } else if (entry < 0) {
            entry = addSoundFont(path);
        }
    }
    chosenSoundFont_ = entry;
    cmbSoundFont->setCurrentIndex(entry);
}

// `path` as the setting holds it: empty for the system's default.
bool frmConfig::loadSoundFont(const std::string& path) {
    const std::string file = BuiltinSynth::FindSoundFont(path);
    Result<LoadedSoundFont> sound =
        file.empty() ? Status::Failed(Tr("frmConfig", "SoundFontが見つかりません"))
                     : LoadSoundFontWithProgress(file, this);
    if (sound) {
        chosenSound_ = std::move(*sound);
        return true;
    }
    const std::string text = Tr("frmConfig", "SoundFontを読み込めないため、音は変わりません: ") +
                             file + "\r\n" + sound.message();
    LogFailure(text);
    dialogs().messageBox(text, MessageButtons::Ok, MessageIcon::Critical, {});
    return false;
}

Dialogs& frmConfig::dialogs() {
    if (soundFonts_.dialogs) return *soundFonts_.dialogs;
    if (!ownDialogs_) ownDialogs_ = std::make_unique<QtDialogs>(this);
    return *ownDialogs_;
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
    if (chosenSoundFont_ != savedSoundFont_)
        WriteSoundFont(settings_, soundFontOf(chosenSoundFont_));
    if (chosenSound_ && soundFonts_.synth)
        soundFonts_.synth->useSoundFont(std::move(*chosenSound_));
    chosenSound_.reset();
    saveVolume();
    accept();
}

// An unchanged volume writes nothing; a new one is heard at once.
void frmConfig::saveVolume() {
    const int volume = spnVolume->value();
    if (volume == ReadSynthSettings(settings_).volumeDb) return;
    WriteSynthVolume(settings_, volume);
    if (soundFonts_.synth) soundFonts_.synth->setVolumeDb(volume);
}

void ShowConfigDialog(MidiSystem& system, SettingsStore& settings, QWidget* parent,
                      SoundFontChoice soundFonts) {
    frmConfig dialog(system, settings, std::move(soundFonts), parent);
    dialog.exec();
}

}  // namespace orvane
