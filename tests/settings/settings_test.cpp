/*
 * Checks the INI settings store and the typed readers and writers built on it. Each test gets a
 * fresh temporary folder from the fixture. It writes raw text with writeSetting or typed values
 * with the Write functions, then reads back with readSetting or the Read functions. Those readers
 * fall back to a default when a value is absent or its text is unusable. Several tests open a
 * second store on the same folder to show that values come from the file rather than from the
 * object that wrote them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "settings/ini_settings_store.h"
#include "settings/settings_values.h"

namespace orvane {
namespace {

// Members are built in declaration order, so dir exists before store takes its path. QTemporaryDir
// removes the folder when each test ends.
class IniSettingsTest : public testing::Test {
  protected:
    QTemporaryDir dir;
    // The store writes its file under this folder instead of the user's own settings.
    IniSettingsStore store{dir.path().toStdString()};
};

// Defaults from these reads: INST gives 81 and DEVICEID gives -1.
TEST_F(IniSettingsTest, AbsentValuesReadAsTheirDefaults) {
    EXPECT_EQ(store.readSetting("ORVANE", "SETTING", "INST", "81"), "81");
    EXPECT_EQ(ReadMelodyInst(store), 81);
    EXPECT_EQ(ReadDeviceId(store), -1);
    EXPECT_EQ(store.readSetting("ORVANE", "UPDATE", "LASTCHECK", "0"), "0");
    // The settings file must not even be created by reads.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(store.filePath("Orvane"))))
        << "reading must not store anything";
}

// Application, section and key names all match regardless of case. A second write under other
// capitals replaces the value rather than adding a second key.
TEST_F(IniSettingsTest, NamesCompareWithoutRegardToCase) {
    store.writeSetting("ORVANE", "MIDI", "DEVICEID", "2");
    EXPECT_EQ(store.readSetting("Orvane", "midi", "DeviceId", "-1"), "2");
    store.writeSetting("orvane", "Midi", "deviceid", "3");
    EXPECT_EQ(store.readSetting("ORVANE", "MIDI", "DEVICEID", "-1"), "3");
}

TEST_F(IniSettingsTest, WritesAnEditableIniFileAtOnce) {
    WriteMelodyInst(store, 5);
    WriteDeviceId(store, -1);
    // "ORVANE" leads to a lower-case orvane/orvane.ini inside the folder, as checked below.
    QFile file(QString::fromStdString(store.filePath("ORVANE")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each section header is followed directly by its key line in the file.
    EXPECT_TRUE(text.contains("[SETTING]\nINST=5")) << text.toStdString();
    EXPECT_TRUE(text.contains("[MIDI]\nDEVICEID=-1")) << text.toStdString();
    EXPECT_TRUE(file.fileName().endsWith("/orvane/orvane.ini"));
    // Another store on the same folder sees it: nothing is cached.
    IniSettingsStore other(dir.path().toStdString());
    EXPECT_EQ(ReadMelodyInst(other), 5);
}

// INST accepts only 0 to 127 and otherwise gives 81. DEVICEID accepts -1 and up, with no upper
// limit seen here: "128" reads as 81 and 128. Surrounding spaces are trimmed, but text with
// anything after the digits, like "2x" or "12.5", is rejected.
TEST_F(IniSettingsTest, UnusableTextsReadAsTheDefaults) {
    struct Case {
        const char* text;
        int inst;
        int device;
    } cases[] = {
        {"0", 0, 0},
        {"127", 127, 127},
        {"128", 81, 128},
        {"-1", 81, -1},
        {"abc", 81, -1},
        {"12.5", 81, -1},
        {"", 81, -1},
        {" 7 ", 7, 7},
        {"2x", 81, -1},
        // No device number lies below -1.
        {"-2", 81, -1},
        {"-2147483648", 81, -1},
    };
    for (const auto& c : cases) {
        // The same text goes to both keys so one row checks both readers.
        store.writeSetting("ORVANE", "SETTING", "INST", c.text);
        store.writeSetting("ORVANE", "MIDI", "DEVICEID", c.text);
        EXPECT_EQ(ReadMelodyInst(store), c.inst) << '"' << c.text << '"';
        EXPECT_EQ(ReadDeviceId(store), c.device) << '"' << c.text << '"';
    }
}

// The key: C until a key is chosen, and C for what no key is.
TEST_F(IniSettingsTest, TheKeyReadsBackAndAnythingOutOfRangeIsC) {
    // Nothing written yet, so the key reads 0.
    EXPECT_EQ(ReadKey(store), 0);
    WriteKey(store, 2);
    // A fresh store, asked in other capitals, finds the text "2" on disk.
    EXPECT_EQ(
        IniSettingsStore(dir.path().toStdString()).readSetting("Orvane", "setting", "key", ""),
        "2");
    EXPECT_EQ(ReadKey(store), 2);
    // Only 0 to 11 are kept. "99999999999" does not fit an int and reads as 0 like any other
    // unusable text.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},   {"11", 11}, {" 7 ", 7}, {"12", 0},  {"-1", 0},
        {"-11", 0}, {"abc", 0}, {"", 0},    {"2.5", 0}, {"99999999999", 0},
    };
    for (const auto& [text, key] : cases) {
        store.writeSetting("ORVANE", "SETTING", "KEY", text);
        EXPECT_EQ(ReadKey(store), key) << '"' << text << '"';
    }
}

// OWNPORTS names are trimmed and matched without case, and unknown names give Auto. Of these texts
// only "1" turns OWNPORTONLY on. SPLIT accepts 0 to 128 and otherwise gives 60.
TEST_F(IniSettingsTest, TheOwnPortsAndKeyboardSettingsReadWithTheirDefaults) {
    EXPECT_EQ(ReadOwnPortsChoice(store), OwnPortsChoice::Auto);
    EXPECT_FALSE(ReadOwnPortOnly(store));
    EXPECT_EQ(ReadMidiInput(store), "");
    EXPECT_EQ(ReadKeyboardSplit(store), 60);
    struct Case {
        const char* text;
        OwnPortsChoice choice;
        bool ownOnly;
        int split;
    } cases[] = {
        {"alsa", OwnPortsChoice::Alsa, false, 60}, {" Jack ", OwnPortsChoice::Jack, false, 60},
        {"NONE", OwnPortsChoice::None, false, 60}, {"pipewire", OwnPortsChoice::Auto, false, 60},
        {"1", OwnPortsChoice::Auto, true, 1},      {"0", OwnPortsChoice::Auto, false, 0},
        {"128", OwnPortsChoice::Auto, false, 128}, {"129", OwnPortsChoice::Auto, false, 60},
        {"-1", OwnPortsChoice::Auto, false, 60},
    };
    for (const auto& c : cases) {
        // The same text goes to all three keys, so each row checks three readers at once.
        for (const char* key : {"OWNPORTS", "OWNPORTONLY", "SPLIT"}) {
            store.writeSetting("Orvane", "MIDI", key, c.text);
        }
        EXPECT_EQ(ReadOwnPortsChoice(store), c.choice) << '"' << c.text << '"';
        EXPECT_EQ(ReadOwnPortOnly(store), c.ownOnly) << '"' << c.text << '"';
        EXPECT_EQ(ReadKeyboardSplit(store), c.split) << '"' << c.text << '"';
    }
    WriteOwnPortOnly(store, true);
    // The input port name must come back byte for byte, with its colons, brackets and spaces.
    WriteMidiInput(store, "a2j:Keys [20] (capture): Keys MIDI 1");
    EXPECT_TRUE(ReadOwnPortOnly(store));
    EXPECT_EQ(ReadMidiInput(store), "a2j:Keys [20] (capture): Keys MIDI 1");
}

TEST_F(IniSettingsTest, SynthSettingsComeFromTheSynthSection) {
    store.writeSetting("Orvane", "SYNTH", "SOUNDFONT", "/x/y.sf2");
    store.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    store.writeSetting("Orvane", "SYNTH", "AUDIOFILE", "/tmp/a.wav");
    // The three strings come back as stored, with no checks on them.
    const SynthSettings s = ReadSynthSettings(store);
    EXPECT_EQ(s.soundFont, "/x/y.sf2");
    EXPECT_EQ(s.audioDriver, "file");
    EXPECT_EQ(s.audioFile, "/tmp/a.wav");
}

// The device dialog's choice, read back by a later run: any path a file may
// have, and empty for the system's default.
TEST_F(IniSettingsTest, TheSoundFontChosenReadsBackAsWritten) {
    EXPECT_EQ(ReadSynthSettings(store).soundFont, "");
    // The paths include non-ASCII text and the characters , ; = # and backslash, which INI text
    // could otherwise misread. The empty path must also come back empty.
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/home/ユーザー/My Sounds/a, b; c=d #1 \\x.sf3", ""}) {
        WriteSoundFont(store, path);
        EXPECT_EQ(ReadSynthSettings(IniSettingsStore(dir.path().toStdString())).soundFont, path);
    }
}

// The buffer asked of the sound server: whole milliseconds in a range that
// can play; anything else leaves the program's own choice (0).
TEST_F(IniSettingsTest, LatencyIsTakenOnlyWhereItCanPlay) {
    // The range is 2 to 500 inclusive, so 1 and 501 fall back to 0.
    const std::pair<const char*, int> cases[] = {
        {"20", 20}, {"2", 2},   {"500", 500}, {"1", 0},    {"501", 0},
        {"-20", 0}, {"abc", 0}, {"", 0},      {"12.5", 0},
    };
    for (const auto& [text, ms] : cases) {
        store.writeSetting("Orvane", "SYNTH", "LATENCY", text);
        EXPECT_EQ(ReadSynthSettings(store).latencyMs, ms) << '"' << text << '"';
    }
}

// The volume beside the SoundFont: whole decibels from -24 to +12, as the
// device dialog writes them; anything else is the SoundFont's own level.
TEST_F(IniSettingsTest, TheVolumeReadsBackWithinItsRange) {
    // The range is -24 to 12 inclusive, so 13 and -25 fall back to 0.
    const std::pair<const char*, int> cases[] = {
        {"-6", -6}, {"12", 12}, {"-24", -24}, {"0", 0},   {"13", 0},
        {"-25", 0}, {"", 0},    {"loud", 0},  {"1.5", 0},
    };
    for (const auto& [text, db] : cases) {
        store.writeSetting("Orvane", "SYNTH", "VOLUME", text);
        EXPECT_EQ(ReadSynthSettings(store).volumeDb, db) << '"' << text << '"';
    }
    // The writer's value reaches the file, as a fresh store shows.
    WriteSynthVolume(store, -9);
    EXPECT_EQ(ReadSynthSettings(IniSettingsStore(dir.path().toStdString())).volumeDb, -9);
}

// Only "0" keeps the JACK output's ports to themselves; unset connects them.
TEST_F(IniSettingsTest, JackConnectIsOnUnlessZero) {
    EXPECT_TRUE(ReadSynthSettings(store).jackConnect);
    // The text is trimmed before comparing, so " 0 " counts as "0". Any other text, empty
    // included, connects.
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {" 0 ", false}, {"1", true}, {"", true}, {"no", true},
    };
    for (const auto& [text, connect] : cases) {
        store.writeSetting("Orvane", "SYNTH", "JACKCONNECT", text);
        EXPECT_EQ(ReadSynthSettings(store).jackConnect, connect) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace orvane
