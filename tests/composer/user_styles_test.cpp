/*
 * Tests how a user's own styles are read from a folder of style folders, and how the Composer
 * lists and plays them after its built-in patterns. ReadUserStyles takes a folder path and returns
 * a UserStyles: styles holds the accepted ones, and refused holds a StyleFault (file, line,
 * reason) for each style it turns away. DescribeFault turns a fault into the text shown to the
 * user. test::StylesFolder lays the folders out, with add writing a style from a folder name, a
 * style name and optional file texts. ComposerRig starts a Composer on such a folder, so its
 * pattern list, keys, sent MIDI words and take can be checked.
 */
#include "composer/user_styles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>

#include "tests/composer/composer_rig.h"
#include "tests/composer/style_folder.h"
#include "tests/support/midi_words.h"

namespace orvane {
namespace {

using test::Cycle;
using test::Lines;

// Styles are expected in the order of their folder names, so "1-first" comes before "2-second"
// whatever order add was called in. A folder whose name starts with a dot, and a plain file beside
// the folders, are passed over without a fault.
TEST(UserStyles, LoadInTheOrderOfTheirFoldersLeavingOutHiddenOnesAndPlainFiles) {
    test::StylesFolder styles;
    styles.add("2-second", "Second");
    styles.add("1-first", "First");
    styles.add(".hidden", "Hidden");
    test::WriteFile(styles.path() + "/notes.txt", "not a style\n");

    const UserStyles found = ReadUserStyles(styles.path());
    EXPECT_TRUE(found.refused.empty());
    ASSERT_EQ(found.styles.size(), 2u);
    EXPECT_EQ(found.styles[0].name, "First");
    EXPECT_EQ(found.styles[1].name, "Second");
    // Each of the first style's line groups is compared with the whole cycle Cycle builds from the
    // given start, so every step of the line is checked, not just its beginning.
    const StyleLines& s = found.styles[0];
    EXPECT_EQ(s.drums[2], Cycle("!---x"));
    EXPECT_EQ(s.accents[1], Cycle(""));
    EXPECT_EQ(s.groupA[0], Cycle("0---x"));
    EXPECT_EQ(s.groupB[0], Cycle("a---x"));

    // A folder that does not exist, and an empty path, give neither styles nor faults, so a user
    // who never made a styles folder gets no message.
    EXPECT_TRUE(ReadUserStyles(styles.path("none")).styles.empty());
    EXPECT_TRUE(ReadUserStyles(styles.path("none")).refused.empty()) << "no folder, no styles";
    EXPECT_TRUE(ReadUserStyles("").styles.empty());
}

// What editors leave in a file: CR LF, a byte order mark, blanks at the ends
// of lines, and notes after the pattern lines as in the built-in files.
TEST(UserStyles, TakeWhatEditorsWrite) {
    test::StylesFolder styles;
    const std::string rest = Cycle("");
    // Each file carries its own editor quirk. The name file has a byte order mark, blanks around
    // the name and a second line. d.txt has a byte order mark, trailing blanks, and a blank line
    // with notes after its six pattern lines. b.txt has no final newline.
    styles.add(
        "s", "x",
        {{"name.txt", "\xEF\xBB\xBF  Samba  \r\nsecond line\r\n"},
         {"d.txt", "\xEF\xBB\xBF" + Cycle("!") + "\r\n" + rest + " \r\n" + rest + "\t\r\n" + rest +
                       "\r\n" + Cycle("a") + "\r\n" + Cycle("c") + "\r\n\r\nNotes!\r\n"},
         {"b.txt", Cycle("a") + "\n" + rest + "\n" + rest}});

    const UserStyles found = ReadUserStyles(styles.path());
    // The first fault's description is streamed only when the assertion fails, so a failure says
    // which file and line was refused, not just that the list was not empty.
    ASSERT_TRUE(found.refused.empty()) << DescribeFault(found.refused[0]);
    ASSERT_EQ(found.styles.size(), 1u);
    const StyleLines& s = found.styles[0];
    // Only the name file's first line counts, with the byte order mark and the surrounding blanks
    // trimmed.
    EXPECT_EQ(s.name, "Samba");
    EXPECT_EQ(s.drums[0], Cycle("!"));
    // A trailing space or tab before the CR is dropped, so the line compares equal to the plain
    // cycle.
    EXPECT_EQ(s.drums[1], rest);
    EXPECT_EQ(s.accents[0], Cycle("a"));
    EXPECT_EQ(s.accents[1], Cycle("c"));
    // b.txt ends without a newline, yet its third line is still read whole.
    EXPECT_EQ(s.groupB[2], rest);
}

// Each case puts one faulty file in the middle of three styles. The other two must still load, and
// the fault must name the faulty file, its line counted from 1 (or 0 for the whole file), and a
// reason that holds the given piece.
TEST(UserStyles, AFaultyFileIsRefusedWithItsLineAndTheOtherStylesStay) {
    const std::string rest = Cycle("");
    const std::vector<std::string> drums(6, rest);
    auto drumsWith = [&](size_t row, const std::string& line) {
        auto lines = drums;
        lines[row] = line;
        return Lines(lines);
    };
    struct Case {
        const char* what;
        const char* file;
        std::optional<std::string> text;
        int line;          // 0: the whole file
        QString inReason;  // a piece of the reason
    } cases[] = {
        {"a drum line with a letter it does not know", "d.txt", drumsWith(1, Cycle("!-x-o")), 2,
         "o"},
        {"an accent line with a strike", "d.txt", drumsWith(4, Cycle("a---!")), 5, "!"},
        {"group A's ninth in group B", "b.txt", Lines({Cycle("9"), rest, rest}), 1, "9"},
        {"a character that is not ASCII, counted as one", "a.txt",
         Lines({rest, "--\xEF\xBC\x90" + std::string(29, '-'), rest}), 2, "０"},
        {"a line one step short", "a.txt", Lines({rest, rest, std::string(31, '-')}), 3, "31"},
        {"a line one step long", "a.txt", Lines({std::string(33, '-'), rest, rest}), 1, "33"},
        {"drums without their accent lines", "d.txt", Lines({rest, rest, rest, rest}), 5, ""},
        {"an empty line among the pattern lines", "b.txt", Lines({rest, "", rest}), 2, "0"},
        {"a byte order mark at the start of a later line", "a.txt",
         Lines({rest, "\xEF\xBB\xBF" + rest, rest}), 2, QString(QChar(0xFEFF))},
        {"a character cut short at the end of a line", "a.txt", Lines({rest + "\xDD", rest, rest}),
         1, "33"},
        {"a blank name", "name.txt", " \t\n", 1, ""},
        {"an empty name file", "name.txt", "", 1, ""},
        {"a missing file", "a.txt", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps one case's faulty file from reaching the next.
        test::StylesFolder styles;
        styles.add("a-good", "Good");
        // The folder names a-, b- and c- fix the order, so the faulty style sits between the two
        // good ones and styles[1] is the one after it.
        styles.add("b-faulty", "Faulty", {{c.file, c.text}});
        styles.add("c-good", "Also good");

        const UserStyles found = ReadUserStyles(styles.path());
        ASSERT_EQ(found.refused.size(), 1u);
        const StyleFault& fault = found.refused[0];
        EXPECT_EQ(fault.file, styles.file("b-faulty", c.file));
        EXPECT_EQ(fault.line, c.line);
        EXPECT_FALSE(fault.reason.empty());
        // The reason is converted from UTF-8 to a QString so that pieces outside ASCII, such as
        // the byte order mark character, compare as characters rather than bytes.
        EXPECT_TRUE(QString::fromStdString(fault.reason).contains(c.inReason)) << fault.reason;
        const std::string described = DescribeFault(fault);
        EXPECT_NE(described.find(fault.file), std::string::npos) << described;
        // A whole-file fault has no line to show, so the number is looked for only when the line
        // is above 0.
        if (c.line > 0) {
            EXPECT_NE(described.find(std::to_string(c.line)), std::string::npos) << described;
        }
        // Refusing one style keeps the rest: both good ones load, and the last is still "Also
        // good".
        ASSERT_EQ(found.styles.size(), 2u);
        EXPECT_EQ(found.styles[1].name, "Also good");
    }
}

// A named pipe or a device among a style's files is refused without being
// opened (opening a pipe waits for a writer for ever), and a file is bounded:
// a style's files hold a few short lines, and its name must fit the panel.
TEST(UserStyles, RefuseSpecialFilesUnopenedAndFilesBeyondTheirBounds) {
    // The valid lines are padded with kLongestStyleFile extra bytes, so the size passes the bound
    // whatever the valid part weighs, and the reason must quote the bound.
    const std::string rest = Cycle("");
    const std::string tooLarge =
        Lines({Cycle("0"), rest, rest}) + std::string(kLongestStyleFile, '#');
    struct Case {
        const char* what;
        const char* file;
        // make turns the path into the special or oversized entry after add has left it unwritten.
        std::function<void(const std::string& path)> make;
        int line;
        QString inReason;
    } cases[] = {
        {"a named pipe", "d.txt",
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 0,
         "通常のファイルではありません"},
        {"a link to a device", "a.txt",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, 0,
         "通常のファイルではありません"},
        {"a folder", "b.txt", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         0, "通常のファイルではありません"},
        {"a file larger than a style's", "a.txt",
         [&](const std::string& p) { test::WriteFile(p, tooLarge); }, 0,
         QString::number(kLongestStyleFile)},
        {"a name longer than the panel can show", "name.txt",
         [](const std::string& p) { test::WriteFile(p, std::string(kLongestStyleName + 1, 'n')); },
         1, QString::number(kLongestStyleName)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StylesFolder styles;
        styles.add("a-good", "Good");
        // A nullopt text leaves the file unwritten, as in the missing-file case above, so make can
        // create its own kind of entry at that path.
        styles.add("b-faulty", "Faulty", {{c.file, std::nullopt}});
        const std::string path = styles.file("b-faulty", c.file);
        c.make(path);

        // Reading runs on another thread, so a reader stuck opening the pipe shows up as a timeout
        // instead of hanging the whole test run.
        auto reading =
            std::async(std::launch::async, [&] { return ReadUserStyles(styles.path()); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the reader waits on " << path;
            // A writer that comes and goes lets the reader see the pipe's end.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        const UserStyles found = reading.get();
        ASSERT_EQ(found.refused.size(), 1u);
        EXPECT_EQ(found.refused[0].file, path);
        EXPECT_EQ(found.refused[0].line, c.line);
        EXPECT_TRUE(QString::fromStdString(found.refused[0].reason).contains(c.inReason))
            << found.refused[0].reason;
        // Only "Good" remains, since the faulty style is refused and this test adds no other
        // style.
        ASSERT_EQ(found.styles.size(), 1u);
        EXPECT_EQ(found.styles[0].name, "Good");
    }
}

// The documented example style, placed in the folder by addExample, must load with no fault under
// the name its own files give.
TEST(UserStyles, TheExampleInTheDocumentationLoads) {
    test::StylesFolder styles;
    styles.addExample("bossa");
    const UserStyles found = ReadUserStyles(styles.path());
    ASSERT_TRUE(found.refused.empty()) << DescribeFault(found.refused[0]);
    ASSERT_EQ(found.styles.size(), 1u);
    EXPECT_EQ(found.styles[0].name, "Bossa");
}

// An absolute XDG_DATA_HOME holds the folder under orvane/styles. A relative one is ignored, and
// the folder falls back to HOME's .local/share.
TEST(UserStyles, FolderFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied into a string because the pointer getenv returns may not stay valid
    // across the setenv calls below.
    const std::string restore = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(UserStylesFolder(), "/data/home/orvane/styles");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: not to be used
    const char* home = std::getenv("HOME");
    EXPECT_EQ(UserStylesFolder(), std::string(home ? home : "") + "/.local/share/orvane/styles");
    setenv("XDG_DATA_HOME", restore.c_str(), 1);
}

// The Composer with two styles of the user's own and a faulty one.
class ComposerStylesTest : public testing::Test {
  protected:
    // The broken style sits between the two good ones, so the tests show it is left out without
    // shifting the others: "Mine" becomes pattern 5 and "Theirs" pattern 6.
    ComposerStylesTest() {
        styles.add("1-mine", "Mine");
        styles.add("2-broken", "Broken", {{"d.txt", Lines({"!-q"})}});
        styles.add("3-theirs", "Theirs");
        // The rig reads the built-in patterns from the source data folder and the user's styles
        // from this folder.
        rig = std::make_unique<test::ComposerRig>(test::SourceDataFolder(), ".", styles.path());
    }
    // The name the Composer shows is the one at its current PatternIndex.
    std::string shownName() const { return composer().patterns.Name(composer().PatternIndex); }
    Composer& composer() const { return rig->composer; }
    // A press is a key down followed by a key up, which is what the Composer gets from the
    // keyboard.
    void key(int code) {
        composer().KeyDown(code);
        composer().KeyUp(code);
    }

    test::StylesFolder styles;
    std::unique_ptr<test::ComposerRig> rig;
};

// The kPatternCount built-ins come first, each with 32-step lines read from data, then the two
// good styles. The broken style yields exactly one message, and that message holds its described
// fault.
TEST_F(ComposerStylesTest, FollowTheFiveAndAFaultyOneIsReportedOnce) {
    const Patterns& p = composer().patterns;
    ASSERT_EQ(p.Count(), kPatternCount + 2);
    for (int n = 0; n < kPatternCount; ++n) {
        EXPECT_EQ(p.Name(n), kPatternNames[static_cast<size_t>(n)]);
        EXPECT_EQ(p.DrumLines[0][static_cast<size_t>(n)].size(), 32u) << "read from data/";
    }
    EXPECT_EQ(p.Name(5), "Mine");
    EXPECT_EQ(p.Name(6), "Theirs");

    const auto messages = rig->dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    const StyleFault fault{styles.file("2-broken", "d.txt"), 1,
                           ReadUserStyles(styles.path()).refused.at(0).reason};
    EXPECT_NE(messages[0].find(DescribeFault(fault)), std::string::npos) << messages[0];
}

TEST_F(ComposerStylesTest, ArrowKeysGoPastTheFiveToTheUsersStylesAndAround) {
    // Five presses from pattern 0 reach 5, the first user style. Going past 6 wraps to 0, and Left
    // from 0 wraps to 6.
    for (int n = 0; n < kPatternCount; ++n) key(kKeyRight);
    EXPECT_EQ(composer().PatternIndex, 5);
    EXPECT_EQ(shownName(), "Mine");
    key(kKeyRight);
    EXPECT_EQ(shownName(), "Theirs");
    key(kKeyRight);
    EXPECT_EQ(composer().PatternIndex, 0) << "after the last comes the first";
    key(kKeyLeft);
    EXPECT_EQ(shownName(), "Theirs") << "before the first comes the last";
    key(kKeyLeft);
    key(kKeyLeft);
    // From 6, two Lefts reach 4, the last built-in, "Metal".
    EXPECT_EQ(shownName(), "Metal");
}

// A style of the user's own keeps group A's sound, as "Metal" does; its lines
// sound and go into the take like those of the built-in patterns.
TEST_F(ComposerStylesTest, PlaysItsLinesIntoTheTakeWithGroupAsSoundKept) {
    // Stepping through the built-ins to "Mine" applies each pattern's voices on the way, so group
    // A carries the piano from "Ballad" through "Metal" into the user's style.
    key(kKeyRight);
    key(kKeyRight);
    key(kKeyRight);  // "Ballad": piano
    key(kKeyRight);  // "Metal": the piano stays
    key(kKeyRight);
    ASSERT_EQ(shownName(), "Mine");
    // Past step 0 of the second cycle: the first one sounds before the take begins.
    rig->at(2.5, [&] { composer().StopPerformance(); });
    rig->dialogs.fileAnswers = {""};  // the take is only looked at
    composer().StartRecordMode();

    using test::on;
    using test::pc;
    std::vector<std::int32_t> sent;
    for (const auto& s : rig->system.sent()) sent.push_back(s.word);
    auto times = [&](std::int32_t word) { return std::count(sent.begin(), sent.end(), word); };
    // Each word is expected exactly twice because the stop at 2.5 seconds lets step 0 sound in two
    // cycles.
    EXPECT_EQ(times(on(9, 35, 100)), 2) << "the bass drum at step 0 of each cycle";
    EXPECT_EQ(times(pc(8, 0)), 2) << "group A on the piano of the pattern before";
    EXPECT_EQ(times(on(8, 60, 115)), 2) << "group A's root";
    EXPECT_EQ(times(on(7, 72, 115)), 2) << "group B's root";
    const auto lines = composer().take.lines();
    // A take line ends with its fields after the time, so matching the end ignores when the note
    // fell.
    auto recorded = [&](const std::string& fields) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.ends_with(fields); });
    };
    // Each recorded line holds the channel, program, note and velocity. Group A records program 0,
    // the piano it kept, and group B records program 114.
    EXPECT_TRUE(recorded("\tON\t9\t1\t35\t100"));
    EXPECT_TRUE(recorded("\tON\t8\t0\t60\t115"));
    EXPECT_TRUE(recorded("\tON\t7\t114\t72\t115"));
}

}  // namespace
}  // namespace orvane
