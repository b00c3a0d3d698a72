#pragma once

#include <array>
#include <string>
#include <string_view>

#include "composer/harmony.h"
#include "composer/voices.h"

namespace orvane {

inline constexpr int kPatternCount = 5;
inline constexpr int kStepsPerCycle = 32;

// Names of the accompaniment patterns, by pattern index.
extern const std::array<std::string, kPatternCount> kPatternNames;

// The bass line is the same in every pattern: the root on each beat of 1 and
// 3 (steps 0, 8, 16, 24), ended a step before the next one.
inline constexpr std::string_view kBassLine = "0------x0------x0------x0------x";

// The velocity of the chord groups at `step`: accents on the beats.
int StepVelocity(int step);

// The accompaniment: the pattern lines read from the pattern files, and the
// step player that turns one character of each line into notes.
class Patterns {
  public:
    template <int Rows>
    using LineTable = std::array<std::array<std::string, kPatternCount>, Rows>;

    Patterns(VoiceBank& voices, const Harmony& harmony) : voices_(voices), harmony_(harmony) {}

    // Reads d<n>.txt, a<n>.txt and b<n>.txt for every pattern n from `folder`.
    // A missing file or line leaves its cells empty; nothing is reported.
    void LoadPatterns(const std::string& folder);

    // Plays one step of pattern `patternIndex` under the chord `currentChord`.
    // Runs on the performance loop's timing path: reads the tables only.
    void PlayStep(int step, int patternIndex, int currentChord);

    LineTable<4> DrumLines;    // row r drives drum voice r
    LineTable<2> AccentLines;  // rows 0 and 1 set the velocity of voices 0 and 1
    LineTable<3> GroupALines;  // row i drives voice 4 + i
    LineTable<3> GroupBLines;  // row i drives voice 7 + i

  private:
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

    VoiceBank& voices_;
    const Harmony& harmony_;
};

// The character of `line` at `step`, or '\0' past its end.
inline char StepChar(std::string_view line, int step) {
    const auto i = static_cast<size_t>(step);
    return i < line.size() ? line[i] : '\0';
}

}  // namespace orvane
