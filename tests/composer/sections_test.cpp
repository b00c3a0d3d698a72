// A performance played as a song: the intro armed with F6, a fill-in on F4
// and an ending on F5, each in its place on the grid of bars.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <optional>

#include "composer/composer.h"
#include "player/player.h"
#include "tests/composer/composer_rig.h"
#include "tests/composer/pattern_folder.h"
#include "tests/composer/style_folder.h"

namespace orvane {
namespace {

using test::ComposerRig;
using test::Cycle;
using test::EveryStep;
using test::Lines;

constexpr double kStep = 0.0625;  // at tempo 120
constexpr int kBar = 32;

// What each step played, told by the one marker it sounds: the pattern's
// hi-hat 'P', the intro's bass drum 'I', the fill-in's snare 'F', the
// ending's crash 'E'; style 1's pattern has chord group A on every step 'Q'.
char MarkerOf(const ShortMessage& m) {
    if (m.kind() != kNoteOn || m.data2 == 0) return 0;
    if (m.channel() == 8) return 'Q';
    if (m.channel() != 9) return 0;
    switch (m.data1) {
        case 42:
            return 'P';
        case 35:
            return 'I';
        case 38:
            return 'F';
        case 49:
            return 'E';
        default:
            return 0;
    }
}

// A section file with `marker` struck on every step of drum row `row`, as
// many bars long as asked, and anything else given by its line.
std::vector<std::string> SectionFile(size_t row, int bars,
                                     const std::map<size_t, std::string>& lines = {}) {
    const auto steps = static_cast<size_t>(bars) * static_cast<size_t>(kBar);
    std::vector<std::string> file(kSectionLineCount, std::string(steps, '-'));
    file[row] = std::string(steps, '!');
    for (const auto& [index, line] : lines) file[index] = line;
    return file;
}

// Style 0 with a two-bar intro, a fill-in and a two-bar ending whose second
// bar strikes a chord on group B and lets it ring; style 1 with no section.
std::string MarkerStyles(test::PatternFolder& folder) {
    folder.write("d0.txt", {EveryStep('!')});
    folder.write("intro0.txt", SectionFile(2, 2));
    folder.write("fill0.txt", SectionFile(1, 1));
    folder.write("ending0.txt",
                 SectionFile(3, 2, {{9, Cycle("") + Cycle("a")}, {10, Cycle("") + Cycle("c")}}));
    folder.write("a1.txt", {EveryStep('0')});
    return folder.path();
}

class Sections : public testing::Test {
  protected:
    // The markers in the order the steps played them, and the due of each.
    std::string timeline() const {
        std::string out;
        for (const auto& s : rig.system.sent()) {
            if (const char c = MarkerOf(*UnpackShortMessage(s.word))) out += c;
        }
        return out;
    }
    std::vector<double> markerDues() const {
        std::vector<double> out;
        for (const auto& s : rig.system.sent()) {
            if (MarkerOf(*UnpackShortMessage(s.word))) out.push_back(s.due);
        }
        return out;
    }
    // Step `n` of the performance (0 the first) is due here: steps 0 and 1
    // at the start, then a step length apart.
    double dueOf(int n) const { return rig.t0 + std::max(0, n - 1) * kStep; }
    // Halfway through step `n`.
    double during(int n) const { return dueOf(n) - rig.t0 + kStep / 2; }
    void keyAt(double dt, int code) {
        rig.at(dt, [this, code] {
            rig.composer.KeyDown(code);
            rig.composer.KeyUp(code);
        });
    }
    static std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

    test::PatternFolder folder;
    ComposerRig rig{MarkerStyles(folder)};
};

TEST_F(Sections, BuiltInStylesEachHaveAnIntroAFillInAndAnEndingOfWholeBars) {
    ComposerRig shipped{ORVANE_SOURCE_DATA_DIR};
    const Patterns& p = shipped.composer.patterns;
    for (int n = 0; n < kPatternCount; ++n) {
        SCOPED_TRACE(p.Name(n));
        const int intro = p.SectionSteps(Section::Intro, n);
        const int ending = p.SectionSteps(Section::Ending, n);
        EXPECT_TRUE(intro == kBar || intro == 2 * kBar) << intro;
        EXPECT_EQ(p.SectionSteps(Section::Fill, n), kBar);
        EXPECT_TRUE(ending == kBar || ending == 2 * kBar) << ending;
    }
}

TEST_F(Sections, F6ArmsAndDisarmsTheIntroWhileIdleOnly) {
    int draws = 0;
    rig.composer.onDraw = [&] { ++draws; };
    EXPECT_EQ(rig.composer.sectionCue(), SectionCue::None);
    rig.composer.KeyDown(kKeyF6);
    EXPECT_EQ(rig.composer.sectionCue(), SectionCue::IntroArmed);
    EXPECT_GT(draws, 0) << "the screen shows it at once";
    rig.composer.KeyDown(kKeyF6);
    EXPECT_EQ(rig.composer.sectionCue(), SectionCue::None);
    rig.composer.KeyDown(kKeyF6);

    // Armed: the intro's two bars, then the pattern from its step 0. F6
    // during the performance changes nothing.
    std::optional<SectionCue> cueDuringIntro;
    rig.at(during(5), [&] {
        rig.composer.KeyDown(kKeyF6);
        cueDuringIntro = rig.composer.sectionCue();
    });
    rig.at(during(3 * kBar), [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), repeat('I', 2 * kBar) + repeat('P', kBar + 1));
    EXPECT_EQ(cueDuringIntro, SectionCue::Intro);
    EXPECT_EQ(rig.composer.sectionCue(), SectionCue::None) << "a start uses the arming up";

    // The next start plays no intro.
    rig.system.clearSent();
    rig.at(rig.clock.now() - rig.t0 + 0.5, [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline().substr(0, 3), "PPP");
}

TEST_F(Sections, AStyleWithoutAnIntroStartsWithItsPattern) {
    rig.composer.KeyDown(kKeyRight);  // style 1
    rig.composer.KeyDown(kKeyF6);
    rig.at(during(4), [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), "QQQQQ");
}

// The intro belongs to the style it began with; a pattern chosen meanwhile
// plays from the bar after it.
TEST_F(Sections, APatternChosenDuringTheIntroPlaysAfterIt) {
    rig.composer.KeyDown(kKeyF6);
    keyAt(during(10), kKeyRight);
    rig.at(during(2 * kBar + 2), [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), repeat('I', 2 * kBar) + "QQQ");
}

// F4 while step s of the second bar is under way: the fill-in from the next
// beat to the bar's end, over the whole next bar when less than a beat
// remains; the pattern again from the next bar's step 0.
TEST_F(Sections, F4PlaysTheFillInFromTheNextBeatToTheEndOfTheBar) {
    struct Case {
        int step;       // of the bar, under way at the press
        int fillStart;  // the performance's step where the fill-in begins
    } cases[] = {
        {0, kBar + 8},   {1, kBar + 8},   {7, kBar + 8},  {8, kBar + 16}, {15, kBar + 16},
        {16, kBar + 24}, {23, kBar + 24}, {24, 2 * kBar}, {30, 2 * kBar}, {31, 2 * kBar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "F4 during step " << c.step);
        test::PatternFolder data;
        ComposerRig r{MarkerStyles(data)};
        r.at(during(kBar + c.step), [&] { r.composer.KeyDown(kKeyF4); });
        r.at(during(4 * kBar), [&] { r.composer.KeyDown(kKeyF3); });
        r.composer.KeyDown(kKeyF1);
        std::string expected = repeat('P', c.fillStart);
        const int fillEnd = (c.fillStart / kBar + 1) * kBar;
        expected += repeat('F', fillEnd - c.fillStart) + repeat('P', 4 * kBar + 1 - fillEnd);
        std::string played;
        for (const auto& s : r.system.sent()) {
            if (const char m = MarkerOf(*UnpackShortMessage(s.word))) played += m;
        }
        EXPECT_EQ(played, expected);
    }
}

// A second F4 while one is coming or playing, and F4 while idle, do nothing.
TEST_F(Sections, F4OnlyOncePerFillInAndOnlyWhilePlaying) {
    rig.composer.KeyDown(kKeyF4);
    EXPECT_EQ(rig.composer.sectionCue(), SectionCue::None);
    keyAt(during(kBar + 2), kKeyF4);
    keyAt(during(kBar + 5), kKeyF4);
    keyAt(during(kBar + 12), kKeyF4);
    rig.at(during(3 * kBar), [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), repeat('P', kBar + 8) + repeat('F', 24) + repeat('P', kBar + 1));
}

// F5 at any step of a bar: the ending from the next bar line, then the
// performance stops by itself on the bar line after its last step, every
// voice ended there and the port closed.
TEST_F(Sections, F5PlaysTheEndingFromTheNextBarLineThenStops) {
    for (const int step : {0, 13, 31}) {
        SCOPED_TRACE(testing::Message() << "F5 during step " << step);
        test::PatternFolder data;
        ComposerRig r{MarkerStyles(data)};
        std::optional<SectionCue> cue;
        r.at(during(kBar + step), [&] {
            r.composer.KeyDown(kKeyF5);
            cue = r.composer.sectionCue();
        });
        r.composer.KeyDown(kKeyF1);

        std::string played;
        double lastDue = 0;
        for (const auto& s : r.system.sent()) {
            if (const char m = MarkerOf(*UnpackShortMessage(s.word))) {
                played += m;
                lastDue = s.due;
            }
        }
        EXPECT_EQ(cue, SectionCue::EndingNext);
        EXPECT_EQ(played, repeat('P', 2 * kBar) + repeat('E', 2 * kBar));
        const double end = dueOf(4 * kBar);
        EXPECT_EQ(lastDue, dueOf(4 * kBar - 1));
        EXPECT_FALSE(r.composer.Playing);
        EXPECT_FALSE(r.composer.loopRunning());
        EXPECT_FALSE(r.control.MidiIsOpen());
        EXPECT_EQ(r.composer.sectionCue(), SectionCue::None);
        // The chord struck on the ending's last bar rang to its end.
        const auto& sent = r.system.sent();
        int ringing = 0;
        for (const auto& s : sent) {
            const auto m = UnpackShortMessage(s.word);
            if (m->kind() == kNoteOn && m->channel() == 7 && m->data2 == 0 && s.due == end) {
                ++ringing;
            }
        }
        EXPECT_EQ(ringing, 2);
        EXPECT_GE(r.clock.now(), end);
        EXPECT_LT(r.clock.now(), end + 0.011) << "stopped at the bar line, not later";
    }
}

// The key's shift and a chord asked for by a MIDI keyboard steer a section as
// they steer the pattern: the ending's last chord is the chord in force, in
// the key.
TEST_F(Sections, TheKeyAndAKeyboardsChordSteerTheEnding) {
    rig.composer.SetKey(2);  // D: up two semitones
    rig.at(during(4), [&] { rig.composer.KeyDown(kKeyF5); });
    rig.at(during(2 * kBar - 4), [&] { rig.composer.RequestChord(4); });  // the fifth: A in D
    rig.composer.KeyDown(kKeyF1);
    std::vector<int> struck;
    for (const auto& s : rig.system.sent()) {
        const auto m = UnpackShortMessage(s.word);
        if (m->kind() == kNoteOn && m->channel() == 7 && m->data2 > 0) struck.push_back(m->data1);
    }
    // G's root and fifth an octave above middle C (79, 86), two semitones up.
    EXPECT_EQ(struck, (std::vector<int>{81, 88}));
}

// A style without an ending stops at the next bar line; a pending ending
// belongs to the style in force when it begins.
TEST_F(Sections, WithoutAnEndingThePerformanceStopsAtTheNextBarLine) {
    keyAt(during(kBar + 20), kKeyF5);
    keyAt(during(kBar + 25), kKeyRight);  // style 1, which has no ending
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), repeat('P', kBar + 26) + repeat('Q', 6));
    EXPECT_FALSE(rig.composer.Playing);
    EXPECT_FALSE(rig.composer.loopRunning());
    EXPECT_LT(rig.clock.now(), dueOf(2 * kBar) + 0.011);
}

TEST_F(Sections, AnEndingInRecordModeOffersTheTake) {
    keyAt(during(3), kKeyF5);
    rig.composer.KeyDown(kKeyF2);
    EXPECT_FALSE(rig.composer.take.Recording);
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_EQ(rig.dialogs.asked[0].kind, "save");
}

// A held-up loop drops the steps it missed; the sections keep their place in
// time, and an ending that passed meanwhile stops the performance.
TEST_F(Sections, AHoldUpMovesTheSectionsOnWithTheGrid) {
    rig.composer.KeyDown(kKeyF6);
    rig.at(during(10), [&] { rig.clock.advance(kBar * kStep); });  // a bar held up
    rig.at(during(3 * kBar), [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    const std::string played = timeline();
    EXPECT_EQ(played.substr(0, 11), repeat('I', 11));
    EXPECT_EQ(played.substr(11), repeat('I', 2 * kBar - 11 - kBar) + repeat('P', kBar + 1));
    EXPECT_EQ(rig.composer.stepsDropped(), kBar);

    test::PatternFolder data;
    ComposerRig r{MarkerStyles(data)};
    r.at(during(kBar + 4), [&] { r.composer.KeyDown(kKeyF5); });
    r.at(during(2 * kBar + 4), [&] { r.clock.advance(3 * kBar * kStep); });
    r.composer.KeyDown(kKeyF1);
    EXPECT_FALSE(r.composer.Playing);
    EXPECT_FALSE(r.composer.loopRunning());
}

// Every step of a section on its due, as the pattern's: no step lost or
// added at a boundary, nothing drifting.
TEST_F(Sections, EveryStepIsDueOnTheGridAcrossTheSections) {
    rig.composer.KeyDown(kKeyF6);
    keyAt(during(2 * kBar + 12), kKeyF4);
    keyAt(during(3 * kBar + 3), kKeyF5);
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(timeline(), repeat('I', 2 * kBar) + repeat('P', 16) + repeat('F', 16) +
                              repeat('P', kBar) + repeat('E', 2 * kBar));
    const auto dues = markerDues();
    for (size_t n = 0; n < dues.size(); ++n) {
        EXPECT_DOUBLE_EQ(dues[n], dueOf(static_cast<int>(n))) << "step " << n;
    }
}

// The take holds what sounded, intro, fill-in and ending alike, and the
// Player plays it back so: the same messages in the same order, each at its
// time to the take's hundredth of a second.
TEST_F(Sections, ATakeWithAllThreeSectionsPlaysBackAsItWasPlayed) {
    QTemporaryDir dir;
    const std::string song = dir.filePath("song.ovs").toStdString();
    rig.dialogs.fileAnswers = {song};
    rig.composer.KeyDown(kKeyF6);
    keyAt(during(2 * kBar + 12), kKeyF4);
    keyAt(during(3 * kBar + 3), kKeyF5);
    rig.composer.KeyDown(kKeyF2);
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    const auto played = rig.system.sent();

    test::CaptureRig<> back;
    test::ScriptedPump pump{back.clock};
    pump.setHorizon(back.clock.now() + 3600);
    test::RecordingDialogs dialogs;
    Player player{PlayerServices{back.control, dialogs, back.clock, pump, "."}};
    player.Load();
    ASSERT_TRUE(player.LoadSong(song));
    const double start = back.clock.now();
    player.PlayClicked();
    const auto replayed = back.system.sent();

    ASSERT_GE(replayed.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(replayed[i].word, played[i].word) << "message " << i;
        EXPECT_NEAR(replayed[i].due - start, played[i].due - rig.t0, 0.0051) << "message " << i;
    }
    // Then only note offs: the marker drums are struck again without one,
    // and the Player ends every strike still counted at the song's end.
    for (size_t i = played.size(); i < replayed.size(); ++i) {
        const std::uint32_t word = replayed[i].word;
        EXPECT_TRUE((word & 0xF0u) == 0x90u && ((word >> 16) & 0xFFu) == 0) << "message " << i;
    }
}

// ---- Sections of a style of one's own ---------------------------------------

TEST(UserStyleSections, AreReadWhenThereAndNoneOtherwise) {
    const std::string bar = Cycle("0---x");
    std::vector<std::string> intro(kSectionLineCount, std::string(2 * kBar, '-'));
    intro[8] = bar + bar;
    std::vector<std::string> fill(kSectionLineCount, Cycle(""));
    fill[12] = Cycle("0-1-2-a-b-c-x");
    test::StylesFolder styles;
    styles.add("a-plain", "Plain");
    styles.add("b-song", "Song",
               {{"intro.txt", Lines(intro)}, {"fill.txt", Lines(fill) + "notes\n"}});
    const UserStyles found = ReadUserStyles(styles.path());
    ASSERT_TRUE(found.refused.empty()) << DescribeFault(found.refused[0]);
    ASSERT_EQ(found.styles.size(), 2u);
    for (const auto& s : found.styles[0].sections) EXPECT_EQ(s.steps, 0);
    const auto& song = found.styles[1].sections;
    EXPECT_EQ(song[0].steps, 2 * kBar);
    EXPECT_EQ(song[0].groupA[2], bar + bar);
    EXPECT_EQ(song[1].steps, kBar);
    EXPECT_EQ(song[1].bass, fill[12]);
    EXPECT_EQ(song[2].steps, 0);
}

TEST(UserStyleSections, AFaultyOneIsRefusedWithItsFileAndLine) {
    const std::string bar = Cycle("");
    const std::vector<std::string> good(kSectionLineCount, bar);
    auto with = [&](size_t row, const std::string& line, std::vector<std::string> lines = {}) {
        if (lines.empty()) lines = good;
        lines[row] = line;
        return Lines(lines);
    };
    const std::vector<std::string> twoBars(kSectionLineCount, bar + bar);
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        int line;
    } cases[] = {
        {"a bass line with group A's ninth", "fill.txt", with(12, Cycle("9")), 13},
        {"a drum line with a chord tone", "ending.txt", with(2, Cycle("!-0")), 3},
        {"a two-bar fill-in", "fill.txt", Lines(twoBars), 1},
        {"three bars of intro", "intro.txt", with(0, bar + bar + bar), 1},
        {"a one-bar line in a two-bar ending", "ending.txt", with(7, bar, twoBars), 8},
        {"a two-bar line in a one-bar intro", "intro.txt", with(4, bar + bar), 5},
        {"no bass line", "intro.txt", Lines({good.begin(), good.end() - 1}), 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StylesFolder styles;
        styles.add("a-faulty", "Faulty", {{c.file, c.text}});
        styles.add("b-good", "Good");
        const UserStyles found = ReadUserStyles(styles.path());
        ASSERT_EQ(found.refused.size(), 1u);
        EXPECT_EQ(found.refused[0].file, styles.file("a-faulty", c.file));
        EXPECT_EQ(found.refused[0].line, c.line) << found.refused[0].reason;
        ASSERT_EQ(found.styles.size(), 1u);
        EXPECT_EQ(found.styles[0].name, "Good");
    }
}

TEST(UserStyleSections, TheExampleCarriesAllThree) {
    test::StylesFolder styles;
    styles.addExample("bossa");
    const UserStyles found = ReadUserStyles(styles.path());
    ASSERT_TRUE(found.refused.empty()) << DescribeFault(found.refused[0]);
    ASSERT_EQ(found.styles.size(), 1u);
    for (const auto& s : found.styles[0].sections) EXPECT_GT(s.steps, 0);
}

}  // namespace
}  // namespace orvane
