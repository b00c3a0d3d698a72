/*
 * Tests the layer that opens and closes the MIDI device for the program and the device list
 * beneath it. The first group drives modMidiControl over a CaptureMidiSystem, which records which
 * device numbers are opened, how many outputs stay open and every word sent with its due time.
 * Settings live in memory and dialogs are only recorded, so each test can check what was saved,
 * what was shown and what went out. The last group builds DefaultMidiSystem over FakePorts to
 * check device numbering, where the built-in synthesizer comes first and the system ports are
 * shifted up by one.
 */
#include "midi/midi_control.h"

#include <gtest/gtest.h>

#include <limits>

#include "midi/short_message.h"
#include "sound/default_midi_system.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

// Members are built in the order they are declared, so the clock and settings must stay above the
// system and the control that are built from them.
class MidiControlTest : public testing::Test {
  protected:
    test::VirtualClock clock;
    test::MemorySettings settings;
    test::RecordingDialogs dialogs;
    // Three named devices; any saved number past them, such as 7 below, has no device.
    CaptureMidiSystem system{clock, {"Synth A", "Port B", "Port C"}};
    modMidiControl control{system, settings};
    MidiPort port;
};

TEST_F(MidiControlTest, FirstRunOpensTheDefaultDevice) {
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_TRUE(control.OpenMidiPort(port, dialogs));
    // With no DEVICEID saved, -1 is what gets opened.
    EXPECT_EQ(system.opened(), std::vector<int>{-1});
    EXPECT_TRUE(control.MidiIsOpen());
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(MidiControlTest, TheSavedDeviceIsReadAtEveryOpen) {
    // Saving the device number writes it to settings at once, as the next line checks.
    control.midi().setDefaultMidiDeviceID(2);
    EXPECT_EQ(settings.readSetting("Orvane", "MIDI", "DEVICEID", ""), "2");
    control.OpenMidiPort(port, dialogs);
    // Written under "ORVANE", yet the next open uses it: the section is found without regard to
    // case.
    settings.writeSetting("ORVANE", "MIDI", "DEVICEID", "1");
    control.OpenMidiPort(port, dialogs);
    EXPECT_EQ(system.opened(), (std::vector<int>{2, 1}));
    EXPECT_EQ(control.midi().getDefaultMidiDeviceID(), 1);
    // Two opens with one port: the first output must be closed before the second is opened.
    EXPECT_EQ(system.openOutputs(), 1) << "a reopen must not leave the old output open";
}

TEST_F(MidiControlTest, AFailedOpenSaysWhyAndClearsTheFlag) {
    control.OpenMidiPort(port, dialogs);
    // From here every open fails with kFailedOpen; the number in the stderr line is -1 because
    // nothing was saved.
    system.failOpens(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(control.OpenMidiPort(port, dialogs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("orvane: MIDI device -1 does not open: ") +
                  CaptureMidiSystem::kFailedOpen + "\n");
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_FALSE(port.isOpen());
    // The dialog shows a fixed prefix, a CRLF, then the system's reason.
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{std::string("MIDIデバイスオープンに失敗しました\r\n") +
                                       CaptureMidiSystem::kFailedOpen});
    // The failed open left the port closed, so the send reaches nothing.
    port.sendMessage(kNoteOn, 0, 60, 100);  // lost, harmlessly
    EXPECT_TRUE(system.sent().empty());
}

TEST_F(MidiControlTest, ASavedDeviceThatIsGoneFailsToOpen) {
    settings.writeSetting("Orvane", "MIDI", "DEVICEID", "7");
    EXPECT_FALSE(control.OpenMidiPort(port, dialogs));
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{std::string("MIDIデバイスオープンに失敗しました\r\n") +
                                       CaptureMidiSystem::kNoDevice});
}

// Any saved value below -1, down to INT_MIN, is read as -1, the default device, and no dialog asks
// anything.
TEST_F(MidiControlTest, ASavedNumberBelowMinusOneOpensTheDefaultDevice) {
    for (const char* saved : {"-2", "-2147483648"}) {
        settings.writeSetting("Orvane", "MIDI", "DEVICEID", saved);
        EXPECT_TRUE(control.OpenMidiPort(port, dialogs)) << saved;
    }
    EXPECT_EQ(system.opened(), (std::vector<int>{-1, -1}));
    EXPECT_TRUE(dialogs.asked.empty());
}

// The open flag is one for the whole control: closing `other` clears it while `port` still holds
// an open output.
TEST_F(MidiControlTest, CloseClearsTheSharedFlagWhoeverCloses) {
    MidiPort other;
    control.OpenMidiPort(port, dialogs);
    control.OpenMidiPort(other, dialogs);
    control.CloseMidiPort(other);
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_TRUE(port.isOpen());
    control.CloseMidiPort(port);
    control.CloseMidiPort(port);  // again, without effect
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_EQ(system.openOutputs(), 0);
}

// Channel 16 is past 0..15, 128 does not fit a data byte, and the raw word carries 200 in its
// first data byte, so only the first message passes. Its word is 0x99 + 42*256 + 100*65536 = 153 +
// 10752 + 6553600 = 6564505, sent with its due time of 12.5 unchanged.
TEST_F(MidiControlTest, OnlyValidMessagesAreSent) {
    control.OpenMidiPort(port, dialogs);
    port.sendMessage(kNoteOn, 9, 42, 100, 12.5);
    port.sendMessage(kNoteOn, 16, 42, 100);
    port.sendMessage(kProgramChange, 0, 128, 0);
    port.send(kNoteOn + 200 * 256);
    ASSERT_EQ(system.sent().size(), 1u);
    EXPECT_EQ(system.sent()[0].word, 6564505);
    EXPECT_EQ(system.sent()[0].due, 12.5);
}

// System ports as RtMidi would list them.
class FakePorts final : public SystemPorts {
  public:
    // Lists fixed names, records each index it is asked to open and fails every open.
    explicit FakePorts(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> portNames() override { return names_; }
    Result<std::unique_ptr<MidiOutput>> open(int port) override {
        opened.push_back(port);
        return Status::Failed("the fake port does not open");
    }
    std::vector<std::string> names_;
    std::vector<int> opened;
};

// Device 0 is the built-in synthesizer, so device 2 opens system port 1, as `fake.opened` shows; a
// number past the list gives an empty name.
TEST(DefaultMidiSystem, TheBuiltinSynthesizerComesFirstThenTheSystemPorts) {
    test::MemorySettings settings;
    auto ports = std::make_unique<FakePorts>(std::vector<std::string>{"Midi Through:0", "USB:0"});
    FakePorts& fake = *ports;
    DefaultMidiSystem system(settings, std::move(ports));
    clsMidi midi(system, settings);
    ASSERT_EQ(midi.getDeviceCount(), 3);
    EXPECT_EQ(midi.getDeviceName(0), DefaultMidiSystem::kBuiltinName);
    EXPECT_EQ(midi.getDeviceName(1), "Midi Through:0");
    EXPECT_EQ(midi.getDeviceName(2), "USB:0");
    EXPECT_EQ(midi.getDeviceName(3), "");
    EXPECT_EQ(system.open(2).message(), "the fake port does not open");
    EXPECT_EQ(fake.opened, std::vector<int>{1});

    // A port that comes while the list is read shows at the next count, not
    // shifted into the names of this one.
    fake.names_.insert(fake.names_.begin(), "New:0");
    // Names are read from the list taken at the last count, so the port inserted at the front
    // shows only after getDeviceCount reads the list again.
    EXPECT_EQ(midi.getDeviceName(1), "Midi Through:0");
    ASSERT_EQ(midi.getDeviceCount(), 4);
    EXPECT_EQ(midi.getDeviceName(1), "New:0");
}

// Both -2 and INT_MIN go to the built-in synthesizer, never to a system port, and each open tries
// to load the SoundFont, so the load count is 2.
TEST(DefaultMidiSystem, ANumberBelowMinusOneOpensTheBuiltinSynthesizer) {
    test::MemorySettings settings;
    // A SoundFont that is not there makes each open of the synthesizer fail
    // at once, after it was tried.
    settings.writeSetting("Orvane", "SYNTH", "SOUNDFONT", "/nonexistent/none.sf2");
    auto ports = std::make_unique<FakePorts>(std::vector<std::string>{"Midi Through:0"});
    FakePorts& fake = *ports;
    DefaultMidiSystem system(settings, std::move(ports));
    for (const int device : {-2, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(system.open(device).message(), "SoundFontを読み込めません: /nonexistent/none.sf2")
            << device;
    }
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_EQ(system.builtinSynth().loadCount(), 2);
}

// With exactly one device only the built-in one is listed, so device 1 fails with RtMidi's reason,
// which names ALSA.
TEST(DefaultMidiSystem, WithoutAnAlsaSequencerOnlyTheBuiltinSynthesizerIsListed) {
    // This machine has no /dev/snd/seq: RtMidi cannot make a client.
    test::MemorySettings settings;
    DefaultMidiSystem system(settings);
    if (system.deviceCount() != 1) GTEST_SKIP() << "an ALSA sequencer is present";
    EXPECT_EQ(system.deviceName(0), DefaultMidiSystem::kBuiltinName);
    const auto opened = system.open(1);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.message().find("ALSA"), std::string::npos)
        << "RtMidi's reason: " << opened.message();
}

}  // namespace
}  // namespace orvane
