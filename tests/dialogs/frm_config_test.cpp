/*
 * Tests frmConfig, the Qt dialog that picks the MIDI output device, an input source, and the
 * built-in synthesizer's SoundFont and volume, and saves them to settings when OK is clicked.
 * FrmConfigTest builds a DefaultMidiSystem on fake ports, so the device list is fixed: index 0 is
 * the built-in synthesizer, 1 to 3 are the fake ALSA ports and 4 is the own-port-alone entry. Each
 * test builds a dialog, changes widgets found by object name, then sets or closes it and reads the
 * settings back. FrmConfigSoundFontTest adds a folder of SoundFonts and a RecordingDialogs that
 * answers file choices and collects messages.
 */
#include "dialogs/frm_config.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "midi/own_ports.h"
#include "settings/settings_values.h"
#include "sound/default_midi_system.h"
#include "tests/support/capture_midi.h"
#include "tests/support/files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/soundfonts.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

// ALSA ports as RtMidi would list them.
class FakePorts final : public SystemPorts {
  public:
    // These three names put three port entries between the built-in synthesizer and the own port
    // alone.
    std::vector<std::string> portNames() override {
        return {"Midi Through:0", "USB Keys:0", "Synth:1"};
    }
    // Opening returns a failed status; the tests here only list these ports.
    Result<std::unique_ptr<MidiOutput>> open(int) override {
        return Status::Failed("the fake port does not open");
    }
};

// Other programs' outputs, as Orvane's own ports would list them.
class FakeOwnPorts final : public OwnPortsOpener {
  public:
    class Client final : public OwnPortsClient {
      public:
        bool alive() const override { return true; }
        void send(const ShortMessage&, double) override {}
        void clockRun(double, double) override {}
        // These two sources fill the input list after its none entry.
        std::vector<std::string> sources() override { return {"keys:out", "drums:out"}; }
        bool connectSource(const std::string&) override { return true; }
    };
    std::unique_ptr<OwnPortsClient> open(OwnPortsApi) override {
        return std::make_unique<Client>();
    }
};

// This is the text of the last device entry, expected after the ports.
constexpr const char* kOwnPortAlone = "Orvaneの出力ポートのみ (ほかの音は出さない)";

class FrmConfigTest : public testing::Test {
  protected:
    // The "none" fallback tells an unwritten DEVICEID apart from any value the dialog saves.
    std::string saved() const { return settings.readSetting("Orvane", "MIDI", "DEVICEID", "none"); }
    std::string saved(const char* key) const {
        return settings.readSetting("Orvane", "MIDI", key, "none");
    }
    static QComboBox* list(frmConfig& d) { return d.findChild<QComboBox*>("cmbMidiDevice"); }
    static QComboBox* inputs(frmConfig& d) { return d.findChild<QComboBox*>("cmbMidiInput"); }
    static QPushButton* ok(frmConfig& d) { return d.findChild<QPushButton*>("cmdOK"); }

    test::MemorySettings settings;
    test::VirtualClock clock;
    DefaultMidiSystem system{settings, clock, std::make_unique<FakePorts>(),
                             std::make_unique<FakeOwnPorts>()};
};

// Collects a combo box's entries in order, so a whole list can be compared in one check.
QStringList Items(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    return names;
}

TEST_F(FrmConfigTest, ListsTheBuiltInSynthesizerFirstThenThePortsThenTheOwnPortAlone) {
    frmConfig dialog(system, settings);
    EXPECT_EQ(Items(list(dialog)), (QStringList{DefaultMidiSystem::kBuiltinName, "Midi Through:0",
                                                "USB Keys:0", "Synth:1", kOwnPortAlone}));
    EXPECT_EQ(Items(inputs(dialog)), (QStringList{"なし", "keys:out", "drums:out"}));
    EXPECT_EQ(inputs(dialog)->currentIndex(), 0);
    EXPECT_FALSE(list(dialog)->isEditable());
    EXPECT_FALSE(inputs(dialog)->isEditable());
    EXPECT_EQ(dialog.windowTitle(), "Config");
    EXPECT_EQ(dialog.size(), QSize(462, 203));
}

// The own port alone has a key of its own: saved device numbers keep naming
// what they named, and choosing a device again turns it off.
TEST_F(FrmConfigTest, TheOwnPortAloneIsSavedBesideTheDeviceNumber) {
    // The saved device number starts at 2. Choosing the own port alone at index 4 leaves it at 2
    // and writes OWNPORTONLY as 1. Choosing index 1 later writes 1 and turns OWNPORTONLY back to
    // 0.
    settings.writeSetting("Orvane", "MIDI", "DEVICEID", "2");
    {
        frmConfig dialog(system, settings);
        dialog.show();
        list(dialog)->setCurrentIndex(4);
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    }
    EXPECT_EQ(saved("OWNPORTONLY"), "1");
    EXPECT_EQ(saved(), "2");
    {
        frmConfig dialog(system, settings);
        EXPECT_EQ(list(dialog)->currentIndex(), 4) << "shown as chosen";
        dialog.show();
        list(dialog)->setCurrentIndex(1);
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    }
    EXPECT_EQ(saved("OWNPORTONLY"), "0");
    EXPECT_EQ(saved(), "1");
}

// The input is stored by name, so index 2 is saved as "drums:out". A saved source that is no
// longer listed is appended at the end and selected, so OK keeps it. Index 0, none, saves an empty
// string.
TEST_F(FrmConfigTest, TheInputChoiceIsSavedByNameAndKeptWhileItsPortIsAway) {
    {
        frmConfig dialog(system, settings);
        dialog.show();
        inputs(dialog)->setCurrentIndex(2);
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    }
    EXPECT_EQ(saved("INPUT"), "drums:out");
    settings.writeSetting("Orvane", "MIDI", "INPUT", "unplugged:out");
    {
        frmConfig dialog(system, settings);
        EXPECT_EQ(Items(inputs(dialog)).last(), "unplugged:out");
        EXPECT_EQ(inputs(dialog)->currentText(), "unplugged:out");
        dialog.show();
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    }
    EXPECT_EQ(saved("INPUT"), "unplugged:out");
    {
        frmConfig dialog(system, settings);
        dialog.show();
        inputs(dialog)->setCurrentIndex(0);
        QTest::mouseClick(ok(dialog), Qt::LeftButton);
    }
    EXPECT_EQ(saved("INPUT"), "");
}

// saved is the DEVICEID text written before the dialog opens; selected is the device index the
// dialog must then show.
struct Preselection {
    const char* saved;  // nullptr: nothing saved
    int selected;
};
// Lets gtest name the saved value in test names and failure output instead of printing the
// struct's bytes.
void PrintTo(const Preselection& p, std::ostream* os) {
    *os << "saved " << (p.saved ? p.saved : "nothing");
}

class FrmConfigPreselection : public FrmConfigTest,
                              public testing::WithParamInterface<Preselection> {};

TEST_P(FrmConfigPreselection, SelectsTheSavedDeviceOrTheBuiltInSynthesizer) {
    if (GetParam().saved) settings.writeSetting("ORVANE", "MIDI", "DEVICEID", GetParam().saved);
    frmConfig dialog(system, settings);
    EXPECT_EQ(list(dialog)->currentIndex(), GetParam().selected);
}

// A saved number selects the same list index, so "2" and "3" select ports. First run, "-1", an
// index past the ports, a negative number and a non-number all fall back to the built-in
// synthesizer at 0. "4" is not read as the own port alone, which has its own key.
INSTANTIATE_TEST_SUITE_P(Saved, FrmConfigPreselection,
                         testing::Values(Preselection{nullptr, 0},  // first run
                                         Preselection{"-1", 0},     // the default device
                                         Preselection{"2", 2}, Preselection{"3", 3},
                                         Preselection{"4",
                                                      0},  // a port gone since, not the own port
                                         Preselection{"-7", 0}, Preselection{"x", 0}));

// OK saves the list index as the device number, hides the dialog and accepts it.
TEST_F(FrmConfigTest, SettingSavesTheSelectedEntryAndCloses) {
    frmConfig dialog(system, settings);
    dialog.show();
    list(dialog)->setCurrentIndex(2);
    QTest::mouseClick(ok(dialog), Qt::LeftButton);
    EXPECT_EQ(saved(), "2");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// With nothing saved the built-in synthesizer is selected, and OK writes it as "0".
TEST_F(FrmConfigTest, AFirstRunSavesTheBuiltInSynthesizerAsDeviceZero) {
    frmConfig dialog(system, settings);
    dialog.show();
    QTest::mouseClick(ok(dialog), Qt::LeftButton);
    EXPECT_EQ(saved(), "0");
}

// Return on the device list acts as OK and saves the preselected 3.
TEST_F(FrmConfigTest, EnterPressesSetting) {
    settings.writeSetting("Orvane", "MIDI", "DEVICEID", "3");
    frmConfig dialog(system, settings);
    dialog.show();
    list(dialog)->setFocus();
    QTest::keyClick(list(dialog), Qt::Key_Return);
    EXPECT_EQ(saved(), "3");
    EXPECT_FALSE(dialog.isVisible());
}

// The unary + turns each captureless lambda into a plain function pointer, so both share one type
// in the initializer list. Neither the window's close nor Escape writes DEVICEID.
TEST_F(FrmConfigTest, ClosingWithoutSettingSavesNothing) {
    for (auto close : {+[](frmConfig& d) { d.close(); },
                       +[](frmConfig& d) { QTest::keyClick(&d, Qt::Key_Escape); }}) {
        frmConfig dialog(system, settings);
        dialog.show();
        list(dialog)->setCurrentIndex(1);
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(saved(), "none");
    }
}

// A system with no devices leaves the list with no current entry, -1, and OK saves that -1.
TEST(FrmConfig, WithNoDevicesNothingIsSelectedAndSettingSavesTheDefaultDevice) {
    test::VirtualClock clock;
    test::MemorySettings settings;
    CaptureMidiSystem none(clock, {});
    frmConfig dialog(none, settings);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QComboBox*>("cmbMidiDevice")->currentIndex(), -1);
    QTest::mouseClick(dialog.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    EXPECT_EQ(settings.readSetting("Orvane", "MIDI", "DEVICEID", ""), "-1");
}

// ShowConfigDialog runs the dialog modally, so the checks run from a zero-delay timer inside its
// event loop. If no modal dialog is up, exiting the loop keeps the test from waiting forever.
TEST_F(FrmConfigTest, ShowConfigDialogWaitsUntilTheDialogCloses) {
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return QCoreApplication::exit();
        }
        sawDialog = true;
        dialog->findChild<QComboBox*>("cmbMidiDevice")->setCurrentIndex(1);
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    ShowConfigDialog(system, settings, nullptr);
    // Both checks hold only if ShowConfigDialog returned after the click had saved.
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(saved(), "1");
}

// The built-in synthesizer's SoundFont, listed from a folder of the test's
// own: the small SoundFont (a link, as Debian's are), and a file that only
// bears a SoundFont's name.
class FrmConfigSoundFontTest : public FrmConfigTest {
  protected:
    // The list shows the link's name rather than its target's. broken.sf2 only bears the
    // extension, so it is listed but cannot load.
    void SetUp() override {
        ASSERT_TRUE(test::SmallSoundFontInstalled());
        std::filesystem::create_symlink(test::kSmallSoundFont, in("TimGM6mb.sf2"));
        test::WriteFile(in("broken.sf2"), "not a SoundFont");
    }
    std::string in(const char* name) const { return folder.filePath(name).toStdString(); }
    // Passes the synthesizer to load into, the folders to list from, and the dialogs that answer
    // file choices and take messages.
    SoundFontChoice choice() {
        return {&system.builtinSynth(), {folder.path().toStdString()}, &dialogs};
    }
    std::string savedSoundFont() const {
        return settings.readSetting("Orvane", "SYNTH", "SOUNDFONT", "none");
    }
    static QComboBox* soundFonts(frmConfig& d) { return d.findChild<QComboBox*>("cmbSoundFont"); }
    // As a person chooses: the list's own signal follows.
    static void choose(frmConfig& d, int entry) {
        soundFonts(d)->setCurrentIndex(entry);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the signal is emitted by hand to run the dialog's handling.
        emit soundFonts(d)->activated(entry);
    }
    static void set(frmConfig& d) {
        d.show();
        QTest::mouseClick(ok(d), Qt::LeftButton);
    }
    std::string playing() { return system.builtinSynth().soundFontPath(); }

    QTemporaryDir folder;
    test::RecordingDialogs dialogs;
    // These are the entry indices of the list built from the test's folder: the default, broken,
    // TimGM6mb, then Other….
    static constexpr int kStandard = 0, kBroken = 1, kSmall = 2, kOther = 3;
};

// Where the synthesizer plays and how long a note waits there, before it
// opens: what the settings ask for.
TEST_F(FrmConfigSoundFontTest, SaysWhichServerTheSynthesizerPlaysToAndAtWhatLatency) {
    struct Case {
        const char* driver;
        const char* latencyMs;
        const char* shown;
    };
    // An empty LATENCY shows each driver's default, 5.3 ms for PipeWire and 15.0 ms for
    // PulseAudio. A saved 3 is shown as 3.0, and JACK shows no latency at all.
    for (const Case c :
         {Case{"pipewire", "", "PipeWire (遅延 5.3 ms)"},
          Case{"pipewire", "3", "PipeWire (遅延 3.0 ms)"},
          Case{"pulseaudio", "", "PulseAudio (遅延 15.0 ms)"}, Case{"jack", "", "JACK"}}) {
        settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", c.driver);
        settings.writeSetting("Orvane", "SYNTH", "LATENCY", c.latencyMs);
        frmConfig dialog(system, settings, choice());
        EXPECT_EQ(dialog.findChild<QLabel*>("lblSound")->text(),
                  QString("内蔵シンセサイザーの再生先: ") + c.shown)
            << c.driver;
    }
}

// The default entry names the SoundFont that FindSoundFont("") finds. OK with the default
// unchanged writes nothing and loads nothing.
TEST_F(FrmConfigSoundFontTest, ListsTheDefaultTheInstalledSoundFontsAndOther) {
    frmConfig dialog(system, settings, choice());
    const QString standard = QString::fromStdString(SoundFontName(BuiltinSynth::FindSoundFont("")));
    EXPECT_EQ(Items(soundFonts(dialog)),
              (QStringList{"標準 (" + standard + ")", "broken", "TimGM6mb", "その他…"}));
    EXPECT_EQ(soundFonts(dialog)->currentIndex(), kStandard);
    set(dialog);
    EXPECT_EQ(savedSoundFont(), "none") << "an unchanged choice writes nothing";
    EXPECT_TRUE(playing().empty()) << "the synthesizer loads nothing before it opens";
}

// A saved path through the link selects the listed TimGM6mb. A saved file outside the folder gets
// an entry of its own, named by its stem and placed before Other….
TEST_F(FrmConfigSoundFontTest, ShowsTheSavedSoundFontAndListsAFileOfItsOwn) {
    settings.writeSetting("Orvane", "SYNTH", "SOUNDFONT", in("TimGM6mb.sf2"));
    {
        frmConfig dialog(system, settings, choice());
        EXPECT_EQ(soundFonts(dialog)->currentIndex(), kSmall) << "found through its link";
    }
    settings.writeSetting("Orvane", "SYNTH", "SOUNDFONT", "/elsewhere/Mine.sf3");
    frmConfig dialog(system, settings, choice());
    EXPECT_EQ(soundFonts(dialog)->currentText(), "Mine");
    EXPECT_EQ(Items(soundFonts(dialog)).last(), "その他…");
}

// Choosing alone neither saves nor loads; only OK does both. Choosing the default back saves an
// empty path and plays what FindSoundFont("") finds.
TEST_F(FrmConfigSoundFontTest, ASoundFontChosenIsSavedAndPlaysOnceSet) {
    {
        frmConfig dialog(system, settings, choice());
        choose(dialog, kSmall);
        dialog.close();
    }
    EXPECT_EQ(savedSoundFont(), "none") << "closed without setting";
    EXPECT_TRUE(playing().empty());
    {
        frmConfig dialog(system, settings, choice());
        choose(dialog, kSmall);
        set(dialog);
    }
    EXPECT_EQ(savedSoundFont(), test::kSmallSoundFont);
    EXPECT_EQ(playing(), test::kSmallSoundFont);
    EXPECT_EQ(system.builtinSynth().loadCount(), 0) << "loaded apart, off the window's thread";
    EXPECT_TRUE(dialogs.messages().empty());

    frmConfig dialog(system, settings, choice());
    choose(dialog, kStandard);
    set(dialog);
    EXPECT_EQ(savedSoundFont(), "");
    EXPECT_EQ(playing(), BuiltinSynth::FindSoundFont(""));
}

// The volume beside the SoundFont shows what is saved; setting saves a new
// one and the synthesizer plays at it at once.
TEST_F(FrmConfigSoundFontTest, TheVolumeIsSavedAndHeardOnceSet) {
    const auto volume = [](frmConfig& d) { return d.findChild<QSpinBox*>("spnVolume"); };
    {
        frmConfig dialog(system, settings, choice());
        EXPECT_EQ(volume(dialog)->value(), 0);
        EXPECT_EQ(volume(dialog)->minimum(), kMinVolumeDb);
        EXPECT_EQ(volume(dialog)->maximum(), kMaxVolumeDb);
        volume(dialog)->setValue(-30);  // beyond its range: the lowest
        dialog.close();
    }
    EXPECT_EQ(settings.readSetting("Orvane", "SYNTH", "VOLUME", "none"), "none");
    // Closing without OK leaves VOLUME unwritten and the gain at 1.0, the gain of 0 dB.
    EXPECT_EQ(system.builtinSynth().volume(), 1.0f);
    {
        frmConfig dialog(system, settings, choice());
        volume(dialog)->setValue(6);
        set(dialog);
    }
    EXPECT_EQ(settings.readSetting("Orvane", "SYNTH", "VOLUME", "none"), "6");
    // The dB value becomes a gain of 10 to the power dB/20, so 6 dB gives about 1.995.
    EXPECT_NEAR(system.builtinSynth().volume(), std::pow(10.0, 6.0 / 20), 1e-6);
    frmConfig dialog(system, settings, choice());
    EXPECT_EQ(volume(dialog)->value(), 6);
}

// Describes one refused choice: the list entry picked, the file the Other… dialog answers (nullptr
// when a listed entry is picked), and the reason the message must end with.
struct FaultyChoice {
    const char* what;
    int entry;
    const char* file;  // what "Other…" answers
    std::string reason;
};

// Each case first picks the small SoundFont, then a faulty one. Exactly one message must say the
// sound stays, giving the path and then the reason after a CR LF. The list must fall back to
// TimGM6mb with no entry added, and OK must save and play the small SoundFont.
TEST_F(FrmConfigSoundFontTest, AFaultySoundFontIsRefusedWithWhyAndThePreviousStays) {
    test::WriteFile(in("notes.txt"), "la la la");
    const std::vector<FaultyChoice> cases = {
        {"listed", kBroken, nullptr, "SoundFontのファイルではありません"},
        {"other", kOther, "notes.txt", "SoundFontのファイルではありません"},
        {"gone", kOther, "gone.sf2", std::strerror(ENOENT)},
    };
    for (const FaultyChoice& c : cases) {
        // Clearing here makes the message count below see only this case's message.
        dialogs.asked.clear();
        frmConfig dialog(system, settings, choice());
        choose(dialog, kSmall);
        const std::string file = c.file ? in(c.file) : in("broken.sf2");
        if (c.file) dialogs.fileAnswers = {file};
        choose(dialog, c.entry);
        ASSERT_EQ(dialogs.messages().size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages()[0],
                  "SoundFontを読み込めないため、音は変わりません: " + file + "\r\n" + c.reason)
            << c.what;
        EXPECT_EQ(soundFonts(dialog)->currentIndex(), kSmall) << c.what;
        EXPECT_EQ(soundFonts(dialog)->count(), 4) << c.what << ": nothing added";
        set(dialog);
        EXPECT_EQ(savedSoundFont(), test::kSmallSoundFont) << c.what;
        EXPECT_EQ(playing(), test::kSmallSoundFont) << c.what;
    }
}

// With no answer queued, the Other… dialog counts as cancelled and the list returns to the
// default. An answered file is inserted before Other… and selected, so it sits at index 3.
TEST_F(FrmConfigSoundFontTest, OtherAddsTheFileChosenOrLeavesTheChoiceWhenCancelled) {
    std::filesystem::create_directory(in("elsewhere"));
    const std::string mine = in("elsewhere/mine.sf3");
    std::filesystem::copy_file(test::kSmallSoundFont, mine);
    frmConfig dialog(system, settings, choice());
    choose(dialog, kOther);
    EXPECT_EQ(soundFonts(dialog)->currentIndex(), kStandard) << "cancelled";
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // The filter is given as a description, a bar, then the patterns.
    EXPECT_EQ(dialogs.asked[0].filter, "SoundFont (*.sf2 *.sf3)|*.sf2 *.sf3");

    dialogs.fileAnswers = {mine};
    choose(dialog, kOther);
    EXPECT_EQ(Items(soundFonts(dialog)).mid(kOther), (QStringList{"mine", "その他…"}));
    EXPECT_EQ(soundFonts(dialog)->currentIndex(), kOther);
    set(dialog);
    EXPECT_EQ(savedSoundFont(), mine);
    EXPECT_EQ(playing(), mine);
}

}  // namespace
}  // namespace orvane
