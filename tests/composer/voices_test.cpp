/*
 * Tests VoiceBank, which turns voice and melody note events into MIDI words on a port and, while
 * the take records, into take lines. SetUp opens a capturing port and makes voice 0 a drum on
 * channel 9 (note 42, program 1, velocity 100) and voice 4 a voice on channel 8 (note 64, program
 * 94, velocity 95). Each test drives the bank and compares the captured words and the take's
 * lines. A key shift set with setShift moves the notes of every channel but 9.
 */
#include "composer/voices.h"

#include <gtest/gtest.h>

#include "midi/short_message.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

using test::off;
using test::on;
using test::pc;

class VoicesTest : public testing::Test {
  protected:
    void SetUp() override {
        control.OpenMidiPort(port, dialogs);
        voices.SetVoice(0, 9, 42, 1, 100);
        voices.SetVoice(4, 8, 64, 94, 95);
    }
    test::VirtualClock clock;
    test::MemorySettings settings;
    test::RecordingDialogs dialogs;
    // The port opened on this capture system records each word sent, together with its due time.
    CaptureMidiSystem system{clock, {"capture"}};
    modMidiControl control{system, settings};
    MidiPort port;
    Take take;
    // The bank works through the port and the take declared above it, so both are built before it.
    VoiceBank voices{port, take};
};

TEST_F(VoicesTest, ANoteOnIsPrecededByItsProgramChange) {
    voices.VoiceNoteOn(0);
    voices.VoiceNoteOn(0);  // a drum struck again: no note off between
    EXPECT_EQ(system.words(),
              (std::vector<std::int32_t>{pc(9, 1), on(9, 42, 100), pc(9, 1), on(9, 42, 100)}));
    EXPECT_TRUE(voices.Voices[0].Sounding);
}

// Setting a voice's note while it sounds first ends the old note, sent as a note on with velocity
// 0, even when the new note is the same. A note off goes out whether or not the voice sounds,
// while a note change on a silent voice only stores the number.
TEST_F(VoicesTest, ANewNoteEndsTheSoundingOneFirstEvenWhenEqual) {
    voices.VoiceNoteOn(4);
    system.clearSent();
    voices.SetVoiceNote(4, 64);
    voices.VoiceNoteOn(4);
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{on(8, 64, 0), pc(8, 94), on(8, 64, 95)}));
    system.clearSent();
    voices.VoiceNoteOff(4);
    voices.VoiceNoteOff(4);      // not sounding: still sent
    voices.SetVoiceNote(4, 60);  // not sounding: nothing sent
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{on(8, 64, 0), on(8, 64, 0)}));
    EXPECT_EQ(voices.Voices[4].Note, 60);
    EXPECT_FALSE(voices.Voices[4].Sounding);
}

// Times are written with four digits before the point and two after, so 3.0 seconds becomes
// 0003.00.
TEST_F(VoicesTest, TheMelodySoundsOnChannel0AndIsRecordedOnChannel1) {
    take.Recording = true;
    take.ElapsedSeconds = 3.0f;
    voices.MelodyInst = 81;
    voices.MelodyNote = 60;
    voices.MelodyNoteOn();
    voices.MelodyNoteOff();
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{pc(0, 81), on(0, 60, 127), off(0, 60)}));
    EXPECT_EQ(take.lines(),
              (std::vector<std::string>{"0003.00\tON\t1\t81\t60\t127", "0003.00\tOFF\t1\t60"}));
}

// With Recording off, a note is still sent but adds no line.
TEST_F(VoicesTest, LinesAreAppendedOnlyWhileRecording) {
    voices.VoiceNoteOn(0);
    EXPECT_EQ(take.TakeLineCount, 0);
    take.Recording = true;
    take.ElapsedSeconds = 1.25f;
    voices.VoiceNoteOn(0);
    voices.VoiceNoteOff(0);
    EXPECT_EQ(take.lines(),
              (std::vector<std::string>{"0001.25\tON\t9\t1\t42\t100", "0001.25\tOFF\t9\t42"}));
}

// kCapacity - 1 note offs plus one note on fill the take exactly. Later events are left out of the
// take but still sent: the program change and note on, one note off, then the melody's program
// change and note on make 5 words.
TEST_F(VoicesTest, TheTakeStopsGrowingAtItsCapButNotesStillSound) {
    take.Recording = true;
    for (int i = 0; i < Take::kCapacity - 1; ++i) voices.VoiceNoteOff(0);
    system.clearSent();
    voices.VoiceNoteOn(0);
    EXPECT_EQ(take.TakeLineCount, Take::kCapacity);
    EXPECT_EQ(take.line(Take::kCapacity - 1), "0000.00\tON\t9\t1\t42\t100");
    voices.VoiceNoteOff(0);
    voices.MelodyNoteOn();
    EXPECT_EQ(take.TakeLineCount, Take::kCapacity);
    EXPECT_EQ(system.sent().size(), 5u);
}

// Only patterns 0 to 3 set the programs of voices 4 to 6: 1 gives 27, 2 gives 30, 3 gives 0 and 0
// gives 94. Patterns 4, 5 and -1 leave the 27 set by the case before them. Channels stay 8 and
// nothing is sent.
TEST_F(VoicesTest, PatternVoicesChangeOnlyForTheFirstFourPatterns) {
    struct Case {
        int pattern;
        int program;
    } cases[] = {{1, 27}, {4, 27}, {-1, 27}, {5, 27}, {2, 30}, {3, 0}, {0, 94}};
    for (const auto& c : cases) {
        voices.ApplyPatternVoices(c.pattern);
        for (int v = 4; v <= 6; ++v) {
            EXPECT_EQ(voices.Voices[static_cast<size_t>(v)].Program, c.program) << c.pattern;
            EXPECT_EQ(voices.Voices[static_cast<size_t>(v)].Channel, 8);
        }
    }
    EXPECT_EQ(voices.Voices[4].Note, 64) << "a sounding note must keep its number";
    EXPECT_TRUE(system.sent().empty());
}

// setStepDue stamps voice messages with the step's time, 42.0 here, while the melody goes out at
// kDueNow. sent()[1] and sent()[3] are the two note ons, each after its program change.
TEST_F(VoicesTest, StepMessagesCarryTheStepsDueTimeAndTheMelodyIsDueNow) {
    voices.setStepDue(42.0);
    voices.VoiceNoteOn(0);
    voices.MelodyNoteOn();
    ASSERT_EQ(system.sent().size(), 4u);
    EXPECT_EQ(system.sent()[1].due, 42.0);
    EXPECT_EQ(system.sent()[3].due, kDueNow);
}

// In D every note but the drums' sounds, and is recorded, two semitones up.
TEST_F(VoicesTest, TheKeysShiftMovesEveryNoteButTheDrumsAndTheTakeHoldsItToo) {
    take.Recording = true;
    // With a shift of 2, note 64 sounds as 66 and melody 60 as 62, and the take records the
    // shifted numbers, while drum note 42 is left as it is.
    voices.setShift(2);
    voices.VoiceNoteOn(0);
    voices.VoiceNoteOn(4);
    voices.MelodyNote = 60;
    voices.MelodyNoteOn();
    voices.MelodyNoteOff();
    voices.VoiceNoteOff(4);
    EXPECT_EQ(system.words(),
              (std::vector<std::int32_t>{pc(9, 1), on(9, 42, 100), pc(8, 94), on(8, 66, 95),
                                         pc(0, 81), on(0, 62, 127), off(0, 62), on(8, 66, 0)}));
    EXPECT_EQ(take.lines(),
              (std::vector<std::string>{"0000.00\tON\t9\t1\t42\t100", "0000.00\tON\t8\t94\t66\t95",
                                        "0000.00\tON\t1\t81\t62\t127", "0000.00\tOFF\t1\t62",
                                        "0000.00\tOFF\t8\t66"}));
    EXPECT_EQ(voices.Voices[4].Note, 64) << "the voice keeps the note of C";
}

// A key chosen while notes sound: each ends at the pitch it started at, and
// the next notes take the new shift.
TEST_F(VoicesTest, ANoteSoundingWhenTheKeyChangesEndsWhereItStarted) {
    // With shift 2, voice 4 starts at 66 and the melody at 62. After setShift(-5), the voice's old
    // note ends at 66 and its new 64 sounds at 59. The melody then ends at 62, and its next 60
    // sounds at 55.
    voices.setShift(2);
    voices.VoiceNoteOn(4);
    voices.MelodyNote = 60;
    voices.MelodyNoteOn();
    voices.setShift(-5);
    voices.SetVoiceNote(4, 64);
    voices.VoiceNoteOn(4);
    voices.MelodyNoteOff();
    voices.MelodyNoteOn();
    voices.MelodyNoteOff();
    EXPECT_EQ(system.words(),
              (std::vector<std::int32_t>{pc(8, 94), on(8, 66, 95), pc(0, 81), on(0, 62, 127),
                                         on(8, 66, 0), pc(8, 94), on(8, 59, 95), off(0, 62),
                                         pc(0, 81), on(0, 55, 127), off(0, 55)}));
}

TEST_F(VoicesTest, AKeyboardsMelodyAndThePadsTopNoteStayWhereTheyCan) {
    // With shift 6, AsPlayed keeps 72 as played. Note 125 plus 6 would be 131, past MIDI's top
    // note 127, so it is held at 127.
    voices.setShift(6);
    voices.MelodyNote = 72;
    voices.MelodyNoteOn(90, MelodyPitch::AsPlayed);
    voices.MelodyNoteOff();
    voices.MelodyNote = 125;  // the pad's cap lies below the shift's reach
    voices.MelodyNoteOn();
    voices.MelodyNoteOff();
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{pc(0, 81), on(0, 72, 90), off(0, 72),
                                                         pc(0, 81), on(0, 127, 127), off(0, 127)}));
}

}  // namespace
}  // namespace orvane
