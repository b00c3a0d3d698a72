/*
 * Tests the Patterns part of the Composer: loading pattern files from a folder into cells indexed
 * by row and pattern, the velocity curve over the 32 steps, and how PlayStep turns the character
 * each cell holds at a step into MIDI words on the drum (9), bass (6), group A (8) and group B (7)
 * channels. The fixture builds a ComposerRig on a temporary PatternFolder, and `play` drives one
 * step at a time so each test sees exactly the words that step sent. A last test holds the shipped
 * pattern files to each table's alphabet and to a full 32-step line.
 */
#include "composer/patterns.h"

#include <gtest/gtest.h>

#include "midi/short_message.h"
#include "tests/composer/composer_rig.h"
#include "tests/composer/pattern_folder.h"
#include "tests/support/midi_words.h"

namespace orvane {
namespace {

using test::off;
using test::on;
using test::pc;

// A Composer loaded from a folder of pattern files, with its port open; steps
// are played by hand.
class PatternsTest : public testing::Test {
  protected:
    // Sets the chord tones in the harmony before PlayStep, so the step plays the chord given here;
    // chord 0 is C (60 64 67) in the tests below.
    void play(int step, int chord = 0, int pattern = 0) {
        composer.harmony.SetChordTones(chord);
        composer.patterns.PlayStep(step, pattern, chord);
    }
    // The words sent on one channel.
    std::vector<std::int32_t> sentOn(int channel) const {
        std::vector<std::int32_t> out;
        // Keeps the captured words in the order sent, matching on the channel of each word's
        // unpacked short message.
        for (const auto& s : system.sent()) {
            if (UnpackShortMessage(s.word)->channel() == channel) out.push_back(s.word);
        }
        return out;
    }
    Patterns& patterns() { return composer.patterns; }
    Voice& voice(int v) { return composer.voices.Voices[static_cast<size_t>(v)]; }

    // Declared before `rig` so that the folder exists when the rig is built from its path; members
    // are initialised in declaration order.
    test::PatternFolder folder;
    test::ComposerRig rig{folder.path()};
    Composer& composer = rig.composer;
    CaptureMidiSystem& system = rig.system;
};

TEST_F(PatternsTest, LoadsEachFilesLinesIntoTheirCellsWithEitherLineEnd) {
    // In a d file the first four lines fill DrumLines rows 0..3 and the next two fill AccentLines
    // rows 0..1 of pattern 2; the seventh and eighth lines go nowhere.
    folder.write("d2.txt", {"!x", "-!", "--!", "---!", "abc", "cba", "extra line", "more"});
    // An a file fills GroupALines rows 0..2 only, and LF line ends are read like CRLF.
    folder.write("a2.txt", {"0", "1", "2", "not read"}, "\n");
    folder.writeRaw("b2.txt", "a\r\nb\r\nc");            // the last line has no line end
    folder.write("d3.txt", {"!", "!!", "!!!", "!!!!"});  // no accent lines
    folder.write("a3.txt", {"9"});
    patterns().LoadPatterns(folder.path());

    const Patterns& p = patterns();
    EXPECT_EQ(p.DrumLines[0][2], "!x");
    EXPECT_EQ(p.DrumLines[3][2], "---!");
    EXPECT_EQ(p.AccentLines[0][2], "abc");
    EXPECT_EQ(p.AccentLines[1][2], "cba");
    EXPECT_EQ(p.GroupALines[0][2], "0");
    EXPECT_EQ(p.GroupALines[2][2], "2");
    EXPECT_EQ(p.GroupBLines[2][2], "c");
    EXPECT_EQ(p.DrumLines[3][3], "!!!!");
    EXPECT_EQ(p.AccentLines[0][3], "");
    EXPECT_EQ(p.GroupALines[0][3], "9");
    EXPECT_EQ(p.GroupALines[1][3], "");
    EXPECT_EQ(p.GroupBLines[0][3], "") << "a missing file leaves its cells empty";
    // Patterns 0, 1 and 4 have no d file, so all their drum cells stay empty.
    for (int n : {0, 1, 4}) {
        EXPECT_EQ(p.DrumLines[0][static_cast<size_t>(n)], "") << n;
    }
}

// Across the 32 steps, 0 and 16 give 115, 8 and 24 give 110, 4, 12, 20 and 28 give 95, the other
// even steps give 85 (step 6: 6 % 8 is 6, 6 % 4 is 2), and odd steps give 80.
TEST(StepVelocity, AccentsTheBeats) {
    for (int step = 0; step < kStepsPerCycle; ++step) {
        int expected = 80;
        if (step == 0 || step == 16) {
            expected = 115;
        } else if (step == 8 || step == 24) {
            expected = 110;
        } else if (step % 8 == 4) {
            expected = 95;
        } else if (step % 4 == 2) {
            expected = 85;
        }
        EXPECT_EQ(StepVelocity(step), expected) << "step " << step;
    }
}

TEST_F(PatternsTest, WithoutPatternFilesOnlyTheBassPlays) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int step = 0; step < kStepsPerCycle; ++step) {
            system.clearSent();
            play(step, 4);  // G: the bass root is 43
            std::vector<std::int32_t> expected;
            // With every cell empty, the bass strikes the root on steps 0, 8, 16 and 24 at
            // velocity 96, after a program change. It ends the note with a zero-velocity note-on
            // on steps 7, 15, 23 and 31.
            if (step % 8 == 0) expected = {pc(6, 39), on(6, 43, 96)};
            if (step % 8 == 7) expected = {on(6, 43, 0)};
            EXPECT_EQ(system.words(), expected) << "step " << step;
            // Voices 4 to 9 take the step's velocity even when none of their notes sound.
            for (int v = 4; v <= 9; ++v) EXPECT_EQ(voice(v).Velocity, StepVelocity(step));
        }
    }
}

TEST_F(PatternsTest, ChordGroupCharactersPickTheirToneAndOctave) {
    struct Case {
        bool groupA;
        char c;
        int chord;
        int note;  // -1: nothing is sent
    } cases[] = {
        {true, '0', 0, 60},  {true, '1', 0, 64},  {true, '2', 0, 67},  {true, '3', 0, 48},
        {true, '4', 0, 52},  {true, '5', 0, 55},  {true, 'a', 0, 72},  {true, 'b', 0, 76},
        {true, 'c', 0, 79},  {true, 'd', 0, 84},  {true, 'e', 0, 88},  {true, 'f', 0, 91},
        {true, '9', 0, 74},  {true, '9', 6, 85},  {true, 'f', 6, 101}, {true, '3', 3, 53},
        {true, '6', 0, -1},  {true, 'A', 0, -1},  {true, 'X', 0, -1},  {true, '-', 0, -1},
        {false, '0', 0, 60}, {false, '2', 5, 76}, {false, 'c', 5, 88}, {false, 'a', 1, 74},
        {false, '3', 0, -1}, {false, 'd', 0, -1}, {false, '9', 0, -1}, {false, 'B', 0, -1},
    };
    // Every case uses row 1 of pattern 0 at step 0, so the velocity is StepVelocity(0), 115. For
    // C, group A's '0'..'2' give the chord tones 60 64 67, '3'..'5' give them an octave lower,
    // 'a'..'c' an octave higher and 'd'..'f' two octaves higher.
    for (const auto& c : cases) {
        auto& line = c.groupA ? patterns().GroupALines[1][0] : patterns().GroupBLines[1][0];
        line = std::string(1, c.c);
        const int v = c.groupA ? 5 : 8;
        const int channel = c.groupA ? 8 : 7;
        // Cleared so that no note-off for an earlier case comes before the expected words.
        voice(v).Sounding = false;
        system.clearSent();
        play(0, c.chord);
        std::vector<std::int32_t> expected;
        if (c.note >= 0) expected = {pc(channel, voice(v).Program), on(channel, c.note, 115)};
        EXPECT_EQ(sentOn(channel), expected)
            << (c.groupA ? "A " : "B ") << c.c << " chord " << c.chord;
        // Emptied so that the next case reads only its own line.
        line.clear();
    }
}

TEST_F(PatternsTest, ANewChordNoteEndsTheSoundingOneFirst) {
    patterns().GroupALines[0][0] = "0---0";
    voice(4).Note = 64;
    voice(4).Sounding = true;
    // Step 4 reads '0'. The sounding 64 is ended first, then the program change, then 60 at
    // StepVelocity(4), 95.
    play(4);
    EXPECT_EQ(sentOn(8), (std::vector<std::int32_t>{on(8, 64, 0), pc(8, 94), on(8, 60, 95)}));
}

// C to Em: C E G becomes E G B, so a voice's new note is the next voice's old
// one. Each group ends all its old notes before it strikes, so no note struck
// is ended in the same step, and the take holds the same order.
TEST_F(PatternsTest, AChordChangeEndsTheGroupsOldNotesBeforeItStrikes) {
    struct Case {
        bool groupA;
        int channel;
        int program;
    } cases[] = {{true, 8, 94}, {false, 7, 114}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupA ? "group A" : "group B");
        auto& lines = c.groupA ? patterns().GroupALines : patterns().GroupBLines;
        lines[0][0] = "0-------0";
        lines[1][0] = "1-------1";
        lines[2][0] = "2-------2";
        composer.take.Recording = true;
        play(0, 0);  // C: 60 64 67
        system.clearSent();
        // Emptied after step 0 so that the take holds only step 8's lines.
        composer.take.Empty();
        play(8, 2);  // Em: 64 67 71
        const int ch = c.channel;
        EXPECT_EQ(sentOn(ch),
                  (std::vector<std::int32_t>{on(ch, 60, 0), on(ch, 64, 0), on(ch, 67, 0),
                                             pc(ch, c.program), on(ch, 64, 110), pc(ch, c.program),
                                             on(ch, 67, 110), pc(ch, c.program), on(ch, 71, 110)}));
        const std::string off = "0000.00\tOFF\t" + std::to_string(ch) + "\t";
        const std::string on =
            "0000.00\tON\t" + std::to_string(ch) + "\t" + std::to_string(c.program) + "\t";
        std::vector<std::string> recorded;  // the group's lines, without the bass's
        for (const std::string& line : composer.take.lines()) {
            // Only lines whose prefix carries this group's channel are kept, so the bass's lines
            // at the same step drop out.
            if (line.starts_with(off) || line.starts_with(on)) recorded.push_back(line);
        }
        EXPECT_EQ(recorded,
                  (std::vector<std::string>{off + "60", off + "64", off + "67", on + "64\t110",
                                            on + "67\t110", on + "71\t110"}));
        // Clears row 0 of each line in the group so that the next case runs with this group
        // silent.
        for (auto& line : lines) line[0].clear();
        composer.take.Recording = false;
    }
}

TEST_F(PatternsTest, AnXEndsTheNoteEvenOfASilentVoiceAndIsRecorded) {
    patterns().GroupBLines[2][0] = "x";
    composer.take.Recording = true;
    voice(9).Note = 72;
    play(0);
    // The 'x' ends voice 9's note even though Sounding was never set.
    EXPECT_EQ(sentOn(7), (std::vector<std::int32_t>{on(7, 72, 0)}));
    EXPECT_EQ(composer.take.lines().back(), "0000.00\tOFF\t7\t72");
}

TEST_F(PatternsTest, AccentsSetTheVelocityOfTheirDrumFromTheSameStepOn) {
    struct Case {
        char accent;
        int velocity;
    } cases[] = {{'a', 127}, {'b', 96}, {'c', 64}, {'-', 100}, {'A', 100}, {'\0', 100}};
    for (const auto& c : cases) {
        // Reset in each case because an accent changes the voice's velocity, and that change
        // persists.
        voice(1).Velocity = 100;
        patterns().AccentLines[1][0] = c.accent ? std::string(1, c.accent) : "";
        patterns().DrumLines[1][0] = std::string("!");
        system.clearSent();
        // Accent 'a' gives 127, 'b' 96 and 'c' 64; '-', an upper-case letter and an empty line
        // leave the 100 as it was.
        play(0);
        EXPECT_EQ(sentOn(9), (std::vector<std::int32_t>{pc(9, 1), on(9, 38, c.velocity)}))
            << "accent '" << c.accent << "'";
        EXPECT_EQ(voice(1).Note, 38);
    }
}

TEST_F(PatternsTest, APatternWithoutAccentLinesKeepsTheLastVelocity) {
    patterns().AccentLines[0][1] = "c";
    patterns().DrumLines[0][1] = "!";
    patterns().DrumLines[0][2] = "-!";  // pattern 2 has no accent lines
    // Step 0 of pattern 1 reads accent 'c', so voice 0 goes to 64. Pattern 2 has no accent line,
    // so the hi-hat at step 1 keeps that 64.
    play(0, 0, 1);
    system.clearSent();
    play(1, 0, 2);
    EXPECT_EQ(sentOn(9), (std::vector<std::int32_t>{pc(9, 1), on(9, 42, 64)}));
}

TEST_F(PatternsTest, DrumsAreStruckAgainWithoutANoteOff) {
    patterns().DrumLines[2][0] = "!-!-x";
    for (int step = 0; step <= 4; ++step) play(step);
    // Step 2 strikes 35 again with no note-off between the strikes, and the 'x' at step 4 sends a
    // zero-velocity note-on. The drum velocity stays 100 and does not follow StepVelocity.
    EXPECT_EQ(sentOn(9), (std::vector<std::int32_t>{pc(9, 1), on(9, 35, 100), pc(9, 1),
                                                    on(9, 35, 100), on(9, 35, 0)}));
}

TEST_F(PatternsTest, AShortLineIsSilentPastItsEnd) {
    patterns().DrumLines[3][0] = std::string(20, '!');
    for (int step = 0; step < kStepsPerCycle; ++step) {
        system.clearSent();
        play(step);
        // Steps 0..19 each send a program change and a note-on; steps 20..31 lie past the line's
        // end and send nothing.
        EXPECT_EQ(sentOn(9).size(), step < 20 ? 2u : 0u) << "step " << step;
    }
}

// Every pattern line that the Composer reads, for each shipped file.
TEST(ShippedPatterns, EveryLineIsAFullCycleOfItsTablesAlphabet) {
    const std::string data = test::SourceDataFolder();
    // The shipped files are found only through the folder the build passes in.
    ASSERT_FALSE(data.empty()) << "ORVANE_SOURCE_DATA is not set";
    Harmony harmony;
    Take take;
    MidiPort port;
    VoiceBank voices{port, take};
    Patterns patterns{voices, harmony};
    patterns.LoadPatterns(data);

    // Each string is the set of characters a line of that table may hold; `check` also requires
    // exactly 32 characters.
    const std::string drum = "!x-", accent = "abc-", groupA = "012345abcdef9x-",
                      groupB = "012abcx-";
    auto check = [](const std::string& line, const std::string& alphabet, const char* what,
                    size_t row, int n) {
        EXPECT_EQ(line.size(), 32u) << what << " row " << row << " of pattern " << n;
        EXPECT_EQ(line.find_first_not_of(alphabet), std::string::npos)
            << what << " row " << row << " of pattern " << n << ": " << line;
    };
    // Every pattern is checked, including rows that a missing file leaves empty; those fail the
    // 32-character length.
    for (int n = 0; n < kPatternCount; ++n) {
        const auto p = static_cast<size_t>(n);
        for (size_t r = 0; r < 4; ++r) check(patterns.DrumLines[r][p], drum, "drum", r, n);
        for (size_t r = 0; r < 2; ++r) check(patterns.AccentLines[r][p], accent, "accent", r, n);
        for (size_t r = 0; r < 3; ++r) {
            check(patterns.GroupALines[r][p], groupA, "group A", r, n);
            check(patterns.GroupBLines[r][p], groupB, "group B", r, n);
        }
    }
}

}  // namespace
}  // namespace orvane
