#pragma once

#include <string>

#include "composer/patterns.h"

namespace orvane {

// What the screen shows of the sections: armed or coming next, or playing.
enum class SectionCue { None, IntroArmed, Intro, FillNext, Fill, EndingNext, Ending };

// The cue as the side panel prints it, in the user's language; empty for none.
std::string SectionCueText(SectionCue cue);
// Whether the cue names a section still to come rather than one playing.
bool SectionCueWaits(SectionCue cue);

// What one step of the bar's grid plays: the pattern's step, a section's
// step, or nothing, because the performance ends there.
struct StepPlan {
    enum Kind { Pattern, InSection, End };
    Kind kind = Pattern;
    Section section = Section::Intro;
    int style = 0;     // the pattern index whose section plays
    int position = 0;  // the section's own step
};

// The sections of one performance, planned step by step on the grid of bars
// (kStepsPerCycle steps each, step 0 on the bar line): the armed intro from
// the start, a fill-in from the next beat to the bar's end, an ending from
// the next bar line and then the end. Sections are whole bars, or a bar's
// tail for a fill-in, so the pattern always goes on from a bar's step 0.
// A section belongs to the style in force when it begins; a style without
// it plays none of it, and a missing ending ends the performance at the bar
// line.
class Arrangement {
  public:
    explicit Arrangement(const Patterns& patterns) : patterns_(patterns) {}

    // Arms the intro for the next start, or disarms it.
    void toggleIntro() { introArmed_ = !introArmed_; }
    bool introArmed() const { return introArmed_; }
    // A performance starts, or starts anew, with `style` in force: whatever
    // was pending is forgotten, and the armed intro begins with the step 0
    // planned next, if the style has one. A start uses the arming up.
    void start(int style);
    // Asks for the fill-in of `style`, the step under way being `step`: it
    // plays from the next beat to the bar's end, or the whole next bar when
    // less than a beat remains. Refused (false) while a section plays or is
    // coming, and for a style without a fill-in.
    bool requestFill(int step, int style);
    // Asks for the ending from the next bar line. Refused (false) once asked.
    bool requestEnding();
    // The plan of grid step `step` with pattern `style` in force. Every step
    // of the grid goes through here in order, played or dropped alike, so
    // that a section keeps its place in time.
    StepPlan next(int step, int style);
    // Whether the step just planned is the last that sounds: the performance
    // ends when the next falls due.
    bool endsAfterThisStep() const { return lastStep_; }
    // The performance has stopped: nothing is pending or armed any more.
    void stop();
    SectionCue cue() const;

  private:
    void begin(Section section, int style, int position, int steps);

    const Patterns& patterns_;
    bool introArmed_ = false;
    bool fillPending_ = false;
    int fillStart_ = 0;
    bool endingPending_ = false;
    int endingStyle_ = -1;  // fixed at the bar's last step; -1: not yet
    bool playing_ = false;  // a section plays
    Section section_ = Section::Intro;
    int style_ = 0;
    int position_ = 0;
    int steps_ = 0;
    bool ended_ = false;
    bool lastStep_ = false;
};

}  // namespace orvane
