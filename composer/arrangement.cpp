/*
 * Plans each step of the bar grid for one performance: whether the pattern plays, a step of an
 * intro, fill-in or ending section, or the performance ends. next() is the hub, and the caller
 * feeds it every grid step in order. It advances the running section's position and begins a
 * pending ending at step 0 or a pending fill-in at its start step. requestFill, requestEnding and
 * start only set pending flags or arm state for next() to act on. cue() reads the same flags for
 * the screen.
 */
#include "composer/arrangement.h"

#include "platform/translate.h"

namespace orvane {
namespace {

// A beat is eight grid steps; requestFill rounds up to these boundaries.
constexpr int kStepsPerBeat = 8;
constexpr int kLastStep = kStepsPerCycle - 1;

}  // namespace

std::string SectionCueText(SectionCue cue) {
    switch (cue) {
        case SectionCue::IntroArmed:
            return Tr("Composer", "イントロ予約");
        case SectionCue::Intro:
            return Tr("Composer", "イントロ");
        case SectionCue::FillNext:
            return Tr("Composer", "フィルイン予約");
        case SectionCue::Fill:
            return Tr("Composer", "フィルイン");
        case SectionCue::EndingNext:
            return Tr("Composer", "エンディング予約");
        case SectionCue::Ending:
            return Tr("Composer", "エンディング");
        case SectionCue::None:
            break;
    }
    // None, like any value outside the enum, gives an empty string.
    return {};
}

bool SectionCueWaits(SectionCue cue) {
    return cue == SectionCue::IntroArmed || cue == SectionCue::FillNext ||
           cue == SectionCue::EndingNext;
}

void Arrangement::start(int style) {
    // Read before stop() clears the arming, so each start uses the arming up.
    const bool intro = introArmed_;
    stop();
    const int steps = patterns_.SectionSteps(Section::Intro, style);
    // Planned from before step 0, so that the next plan is its step 0.
    if (intro && steps > 0) begin(Section::Intro, style, -1, steps);
}

void Arrangement::stop() {
    introArmed_ = false;
    fillPending_ = false;
    endingPending_ = false;
    endingStyle_ = -1;
    playing_ = false;
    ended_ = false;
    lastStep_ = false;
}

bool Arrangement::requestFill(int step, int style) {
    if (ended_ || playing_ || fillPending_ || endingPending_) return false;
    if (patterns_.SectionSteps(Section::Fill, style) == 0) return false;
    // Example: step 5 gives (0+1)*8 = 8. A step in the bar's last beat gives kStepsPerCycle, which
    // wraps to 0, the next bar line.
    const int nextBeat = (step / kStepsPerBeat + 1) * kStepsPerBeat;
    fillStart_ = nextBeat < kStepsPerCycle ? nextBeat : 0;
    fillPending_ = true;
    return true;
}

bool Arrangement::requestEnding() {
    if (ended_ || endingPending_ || (playing_ && section_ == Section::Ending)) return false;
    endingPending_ = true;
    return true;
}

void Arrangement::begin(Section section, int style, int position, int steps) {
    playing_ = true;
    section_ = section;
    style_ = style;
    position_ = position;
    steps_ = steps;
}

StepPlan Arrangement::next(int step, int style) {
    lastStep_ = false;
    if (ended_) return {StepPlan::End};
    // Advance first, so that a section begun at position -1 or at a start step plans that step
    // next. Reaching steps_ ends it before this step is planned.
    if (playing_ && ++position_ >= steps_) {
        playing_ = false;
        if (section_ == Section::Ending) ended_ = true;
    }
    if (ended_) return {StepPlan::End};
    if (endingPending_ && step == 0) {
        // The ending takes the bar line, whatever plays; a fill-in still to
        // come gives way to it.
        endingPending_ = false;
        fillPending_ = false;
        // Falls back to the style in force when the request came after the bar's last step had
        // been planned.
        const int endingStyle = endingStyle_ >= 0 ? endingStyle_ : style;
        const int steps = patterns_.SectionSteps(Section::Ending, endingStyle);
        if (steps == 0) {
            ended_ = true;
            return {StepPlan::End};
        }
        begin(Section::Ending, endingStyle, 0, steps);
    }
    if (!playing_ && fillPending_ && step == fillStart_) {
        fillPending_ = false;
        const int steps = patterns_.SectionSteps(Section::Fill, style);
        // The fill-in's steps are the bar's own: begun at a later beat, it
        // plays the tail of its bar.
        if (steps > 0) begin(Section::Fill, style, step, steps);
    }
    // The ending's style is fixed one step before the bar line. If that style has no ending, this
    // step is already the last that sounds.
    if (endingPending_ && step == kLastStep) {
        endingStyle_ = style;
        lastStep_ = patterns_.SectionSteps(Section::Ending, style) == 0;
    }
    if (!playing_) return {StepPlan::Pattern};
    // Also flags the ending section's final position.
    lastStep_ = lastStep_ || (section_ == Section::Ending && position_ == steps_ - 1);
    return {StepPlan::InSection, section_, style_, position_};
}

SectionCue Arrangement::cue() const {
    // A pending ending outranks everything, then a playing section, then a pending fill-in, then
    // the armed intro.
    if (endingPending_) return SectionCue::EndingNext;
    if (playing_) {
        switch (section_) {
            case Section::Intro:
                return SectionCue::Intro;
            case Section::Fill:
                return SectionCue::Fill;
            case Section::Ending:
                return SectionCue::Ending;
        }
    }
    if (fillPending_) return SectionCue::FillNext;
    if (introArmed_) return SectionCue::IntroArmed;
    return SectionCue::None;
}

}  // namespace orvane
