/*
 * Drives a loaded Composer through mouse presses, moves and releases on its pad and panel, and
 * checks the MIDI words its capturing output receives. It also covers port reopening, closing, key
 * choice and loading. Each TEST_F gets a fresh ComposerRig, whose load has already opened the
 * capture port, so `system.sent()` starts empty in every test.
 */
#include "composer/composer.h"

#include <gtest/gtest.h>

#include "midi/short_message.h"
#include "tests/composer/composer_rig.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/scripted_pump.h"

namespace orvane {
namespace {

using test::ComposerRig;
using test::off;
using test::on;
using test::pc;

// The rig loads the Composer, which opens the capture port.
class ComposerPadTest : public testing::Test, public test::ComposerRig {};

// Each band change sends the previous note's off, then program change 81 and the new note on; the
// release ends the last note even though it lands over the panel, clearing MelodyHeld.
TEST_F(ComposerPadTest, PressDragAndReleasePlayTheMelody) {
    ASSERT_TRUE(control.MidiIsOpen());
    composer.MouseDown(kLeftButton, 255, 200);  // distance 55: note 57
    composer.MouseMove(261, 200);               // 61: note 59
    composer.MouseMove(268, 200);               // 68: same band, nothing sent
    composer.MouseUp(kLeftButton, 550, 300);    // released over the panel
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{pc(0, 81), on(0, 57, 127), off(0, 57),
                                                         pc(0, 81), on(0, 59, 127), off(0, 59)}));
    EXPECT_FALSE(composer.MelodyHeld);
}

// Button 2 and a left press at x 450 send nothing; x 400 is still on the pad and sends two words,
// the program change and the note on.
TEST_F(ComposerPadTest, OnlyTheLeftButtonOnThePadPlays) {
    composer.MouseDown(2, 255, 200);
    composer.MouseUp(2, 255, 200);
    composer.MouseDown(kLeftButton, 450, 200);
    EXPECT_TRUE(system.sent().empty());
    composer.MouseDown(kLeftButton, 400, 200);  // the pad's last column
    EXPECT_EQ(system.sent().size(), 2u);
}

// Only the pointer mapping runs: the point sets RequestedChord 3 while the melody note stays 0.
TEST_F(ComposerPadTest, MovesWithoutTheButtonOnlyFollowThePointer) {
    composer.MouseMove(200, 300);  // right button or none: pointer and chord only
    EXPECT_EQ(composer.pad.RequestedChord, 3);
    EXPECT_EQ(composer.voices.MelodyNote, 0);
    EXPECT_TRUE(system.sent().empty());
}

// The band 47 lies past the top of the note range, so the note is clamped to 127 rather than
// wrapping or being dropped.
TEST_F(ComposerPadTest, TheMovementPathCapsTheNoteAt127) {
    composer.MouseDown(kLeftButton, 200, 200);
    composer.MouseMove(200 + 470, 200);  // band 47
    EXPECT_EQ(composer.voices.MelodyNote, 127);
    EXPECT_EQ(system.words().back(), on(0, 127, 127));
}

// At x 550 the bands begin at y 201; 232 and 263.9 both give button 2 and 264 gives 3, up to 391
// for button 6. y 392, x 512 and a pad point give 0.
TEST_F(ComposerPadTest, HoverFollowsTheButtonBands) {
    struct Case {
        float x, y;
        int button;
    } cases[] = {{550, 200, 0}, {550, 201, 1}, {550, 232, 2}, {550, 263.9f, 2}, {550, 264, 3},
                 {550, 391, 6}, {550, 392, 0}, {512, 250, 0}, {513, 250, 2},    {300, 250, 0}};
    for (const auto& c : cases) {
        composer.MouseMove(c.x, c.y);
        EXPECT_EQ(composer.HoverButton, c.button) << c.x << ',' << c.y;
    }
}

// Each press on a closed port retries the open; each failure shows one message, and the first
// success sends the program change and the note on.
TEST_F(ComposerPadTest, APressWhileClosedTriesToOpenAgain) {
    control.CloseMidiPort(composer.midiPort);
    system.failOpens(true);
    composer.MouseDown(kLeftButton, 255, 200);
    composer.MouseDown(kLeftButton, 255, 200);
    EXPECT_EQ(dialogs.messages().size(), 2u);
    system.failOpens(false);
    composer.MouseDown(kLeftButton, 255, 200);
    EXPECT_TRUE(control.MidiIsOpen());
    EXPECT_EQ(system.sent().size(), 2u);
}

// The held note 57 is ended with an off before the port closes, and no output stays open
// afterwards.
TEST_F(ComposerPadTest, CloseSavesTheInstrumentAndLeavesThePortClosed) {
    composer.voices.MelodyInst = 5;
    composer.MouseDown(kLeftButton, 255, 200);
    composer.CloseRequest();
    EXPECT_EQ(settings.readSetting("ORVANE", "SETTING", "INST", ""), "5");
    EXPECT_EQ(system.words().back(), off(0, 57));
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_EQ(system.openOutputs(), 0);
    EXPECT_EQ(system.opened().size(), 1u) << "the close opens the port again";
    EXPECT_TRUE(composer.StopRequested);
}

// A key takes effect at the next press, the ring is drawn anew with its
// chords, and the next Composer starts in it.
TEST_F(ComposerPadTest, AKeyChosenMovesThePadRenamesTheRingAndIsKept) {
    int draws = 0;
    composer.onDraw = [&] { ++draws; };
    // Choosing a key draws once, renames the chord ring and writes the key at once.
    composer.SetKey(2);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(composer.chordNames()[0], "D");
    EXPECT_EQ(composer.chordNames()[6], "C♯m(♭5)");
    EXPECT_EQ(settings.readSetting("ORVANE", "SETTING", "KEY", ""), "2");
    composer.MouseDown(kLeftButton, 255, 200);  // note 57 in C
    // Key 2 shifts the pad up two semitones: 57 becomes 59.
    EXPECT_EQ(system.words().back(), on(0, 59, 127));

    // A second rig given a copy of the settings picks the key up in InitComposerTables.
    ComposerRig next;
    next.settings.values = settings.values;
    next.composer.InitComposerTables();
    EXPECT_EQ(next.composer.key(), 2);
    EXPECT_EQ(next.composer.chordNames()[0], "D");

    // 12 is out of range, so the key falls back to 0, the standard names return and "0" is
    // written.
    composer.SetKey(12);  // no key: C
    EXPECT_EQ(composer.key(), 0);
    EXPECT_EQ(composer.chordNames(), kChordNames);
    EXPECT_EQ(settings.readSetting("ORVANE", "SETTING", "KEY", ""), "0");
}

TEST(ComposerLoad, ReadsTheInstrumentAndSetsTheVoicesUp) {
    test::VirtualClock clock;
    test::ScriptedPump pump{clock};
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "Setting", "Inst", "0");
    test::RecordingDialogs dialogs;
    CaptureMidiSystem system{clock, {}};
    // Every open fails, so Load shows one message, ending in kFailedOpen, yet still sets up the
    // tempo, the instrument and the voices.
    system.failOpens(true);
    modMidiControl control{system, settings};
    Composer composer{ComposerServices{control, settings, dialogs, clock, pump, "", "."}};
    composer.Load();
    EXPECT_EQ(composer.voices.MelodyInst, 0);
    EXPECT_EQ(composer.Tempo, 120);
    EXPECT_EQ(composer.voices.Voices[10].Channel, 6);
    EXPECT_EQ(composer.voices.Voices[10].Program, 39);
    EXPECT_EQ(composer.voices.Voices[7].Program, 114);
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{std::string("MIDIデバイスオープンに失敗しました\r\n") +
                                       CaptureMidiSystem::kFailedOpen});
}

}  // namespace
}  // namespace orvane
