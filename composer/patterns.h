#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "composer/harmony.h"
#include "composer/voices.h"

namespace orvane {

// The built-in patterns, read from the program folder. Styles of the user's
// own follow them (see composer/user_styles.h).
inline constexpr int kPatternCount = 5;
inline constexpr int kStepsPerCycle = 32;

// Names of the built-in patterns, by pattern index.
extern const std::array<std::string, kPatternCount> kPatternNames;

// The sections a style may carry besides its pattern: an intro before the
// first bar, a fill-in that leads into the next bar, an ending after the last.
enum class Section { Intro, Fill, Ending };
inline constexpr int kSectionCount = 3;
// The files of a style's sections: <name><n>.txt beside the built-in patterns,
// <name>.txt in a style folder of one's own.
inline constexpr std::array<std::string_view, kSectionCount> kSectionFileNames = {"intro", "fill",
                                                                                  "ending"};
// The most bars each section may take: an intro and an ending one or two, a
// fill-in one.
inline constexpr std::array<int, kSectionCount> kSectionMaxBars = {2, 1, 2};
inline constexpr int kSectionLineCount = 13;

// One section of a style, in the lines of a pattern and a bass line of its
// own, which follows the chord as group B's lines do, two and three octaves
// below them. `steps` is its length in whole bars of steps; 0: the style has
// none.
struct SectionLines {
    std::array<std::string, 4> drums;
    std::array<std::string, 2> accents;
    std::array<std::string, 3> groupA;
    std::array<std::string, 3> groupB;
    std::string bass;
    int steps = 0;
};

// The pattern lines of one style, as its files give them.
struct StyleLines {
    std::string name;
    std::array<std::string, 4> drums;
    std::array<std::string, 2> accents;
    std::array<std::string, 3> groupA;
    std::array<std::string, 3> groupB;
    std::array<SectionLines, kSectionCount> sections{};  // all optional
};

// The bass line is the same in every pattern: the root on each beat of 1 and
// 3 (steps 0, 8, 16, 24), ended a step before the next one.
inline constexpr std::string_view kBassLine = "0------x0------x0------x0------x";

// The velocity of the chord groups at `step`: accents on the beats.
int StepVelocity(int step);

// The accompaniment: the pattern lines read from the pattern files, and the
// step player that turns one character of each line into notes.
class Patterns {
  public:
    // Cells [row][pattern index]: the built-in patterns, then the added styles.
    template <int Rows>
    using LineTable = std::array<std::vector<std::string>, Rows>;

    Patterns(VoiceBank& voices, const Harmony& harmony);

    // Reads d<n>.txt, a<n>.txt and b<n>.txt for every built-in pattern n from
    // `folder`, with its sections (intro<n>.txt, fill<n>.txt, ending<n>.txt),
    // and forgets the styles added before. A missing file or line leaves its
    // cells empty; nothing is reported.
    void LoadPatterns(const std::string& folder);
    // Adds `style` as the pattern after the last one.
    void AddStyle(const StyleLines& style);

    // The number of patterns, built-in and added.
    int Count() const { return static_cast<int>(names_.size()); }
    // The name of pattern `index`, 0 <= index < Count(), as the screen shows it.
    const std::string& Name(int index) const { return names_[static_cast<size_t>(index)]; }

    // Plays one step of pattern `patternIndex` under the chord `currentChord`.
    // Runs on the performance loop's timing path: reads the tables only.
    void PlayStep(int step, int patternIndex, int currentChord);

    // The length in steps of pattern `patternIndex`'s `section`; 0: it has none.
    int SectionSteps(Section section, int patternIndex) const;
    // Plays step `position` of the section under the chord tones in force
    // (Harmony::ChordTones), as PlayStep plays a pattern's step.
    void PlaySectionStep(Section section, int patternIndex, int position);

    LineTable<4> DrumLines;    // row r drives drum voice r
    LineTable<2> AccentLines;  // rows 0 and 1 set the velocity of voices 0 and 1
    LineTable<3> GroupALines;  // row i drives voice 4 + i
    LineTable<3> GroupBLines;  // row i drives voice 7 + i

  private:
    void resizeTables(size_t count);
    void PlayBassStep(int step, int currentChord);
    void PlayDrumStep(int step, int patternIndex);
    void PlayGroupAStep(int step, int patternIndex);
    void PlayGroupBStep(int step, int patternIndex);
    void accent(int voice, char c);
    void strike(int voice, char c);
    // Sounds `note` on `voice` or, for 'x', ends its note; -1 does nothing.
    void chordAction(int voice, char c, int note);
    using NoteForChar = int (*)(char, const std::array<int, 3>&);
    void playChordGroup(const LineTable<3>& lines, int firstVoice, NoteForChar noteFor, int step,
                        int patternIndex);
    // One step of a chord group from its three lines, shared by patterns and sections.
    void playGroupLines(const std::array<std::string_view, 3>& lines, int firstVoice,
                        NoteForChar noteFor, int step);
    const SectionLines* section(Section section, int patternIndex) const;

    VoiceBank& voices_;
    const Harmony& harmony_;
    std::vector<std::string> names_;
    std::vector<std::array<SectionLines, kSectionCount>> sections_;  // by pattern index
};

// The character of `line` at `step`, or '\0' past its end.
inline char StepChar(std::string_view line, int step) {
    const auto i = static_cast<size_t>(step);
    return i < line.size() ? line[i] : '\0';
}

}  // namespace orvane
