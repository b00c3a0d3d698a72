#include "composer/composer.h"

#include <algorithm>

#include "platform/log.h"
#include "settings/settings_values.h"
#include "song/song_export.h"

namespace orvane {
namespace {

constexpr float kFrameLength = 0.01f;
// The drums (0..3), the chord groups (4..9) and the bass (10).
constexpr int kAccompanimentVoices = 11;
// The longest a frame's drawing is expected to take.
constexpr double kFrameWork = 0.001;

// How late a step may still be played. Later steps are dropped, so that a
// performance that fell behind resumes on its grid instead of playing the
// steps it missed in a burst. Ordinary hiccups (a timer waking late, a busy
// moment of the desktop) stay below it: late by up to 20 ms a step still sits
// in its place in the groove, where a missing one would be heard. It is
// shorter than the shortest step (23.4 ms at tempo 320), so however long the
// hold-up, at most one step is played late before the loop is back on time:
// never two steps in one go, at any tempo.
constexpr double kLateStepBound = 0.020;

// Moves a deadline that lies more than `bound` behind the clock on by whole
// `length`s until it lies no more than `bound` behind, so it stays on its
// grid; returns the number of lengths it moved.
long SkipBehind(double& deadline, double length, double now, double bound) {
    if (!(now - deadline > bound)) return 0;
    auto skipped = static_cast<long>((now - bound - deadline) / length);
    // The quotient is rounded; settle the last step by the strict comparison.
    while (now - (deadline + static_cast<double>(skipped) * length) > bound) ++skipped;
    while (skipped > 0 && !(now - (deadline + static_cast<double>(skipped - 1) * length) > bound)) {
        --skipped;
    }
    deadline += static_cast<double>(skipped) * length;
    return skipped;
}

// Seconds per step: one beat is eight steps. Divided in double precision and
// kept in single precision, so every deadline moves by the same amount.
float StepLengthFor(int tempo) {
    return static_cast<float>(60.0 / tempo / 8);
}

// Clears a flag when the scope ends, however it ends.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

int ButtonAt(float x, float y) {
    if (!(x > kButtonLeft && y > kButtonsTop && y < kButtonsBottom)) return kNoButton;
    return 1 + static_cast<int>((y - kButtonsTop) / kButtonHeight);
}

Composer::Composer(ComposerServices services)
    : take(services.decimalPoint),
      voices(midiPort, take),
      patterns(voices, harmony),
      services_(std::move(services)) {}

void Composer::Load() {
    InitComposerTables();
    reportRefusedStyles();
    services_.midi.OpenMidiPort(midiPort, services_.dialogs);
}

void Composer::InitComposerTables() {
    CurrentChord = 0;
    harmony.InitScale();
    voices.MelodyInst = ReadMelodyInst(services_.settings);
    applyKey(ReadKey(services_.settings));
    voices.SetVoice(0, 9, 42, 1, 100);
    voices.SetVoice(1, 9, 38, 1, 100);
    voices.SetVoice(2, 9, 35, 1, 100);
    voices.SetVoice(3, 9, 49, 1, 100);
    for (int v = 4; v <= 6; ++v) voices.SetVoice(v, 8, 93, 94, 0);
    for (int v = 7; v <= 9; ++v) voices.SetVoice(v, 7, 93, 114, 0);
    voices.SetVoice(10, 6, 39, 39, 96);
    PatternIndex = 0;
    Tempo = 120;
    patterns.LoadPatterns(services_.dataFolder);
    addUserStyles();
}

// After the five built-in patterns; a faulty style is left out, the rest stay.
void Composer::addUserStyles() {
    UserStyles own = ReadUserStyles(stylesFolder);
    for (const StyleLines& style : own.styles) patterns.AddStyle(style);
    refusedStyles_ = std::move(own.refused);
}

void Composer::reportRefusedStyles() {
    if (refusedStyles_.empty()) return;
    std::string text = Tr("Composer", kStylesRefusedMessage) + "\n";
    for (const StyleFault& fault : refusedStyles_) {
        LogFailure(DescribeFault(fault));
        text += "\n" + DescribeFault(fault);
    }
    services_.dialogs.messageBox(text, MessageButtons::Ok, MessageIcon::Critical, {});
}

void Composer::openIfClosed() {
    if (!services_.midi.MidiIsOpen()) services_.midi.OpenMidiPort(midiPort, services_.dialogs);
}

// ---- The performance loop -------------------------------------------------

void Composer::StartFreeMode() {
    start(false);
}

void Composer::StartRecordMode() {
    start(true);
}

void Composer::start(bool record) {
    if (Closed) return;
    beginPerformance(record);
    // A start delivered by the running loop's own yields has reset that loop's
    // state; running a second loop inside it would keep the first one on the
    // stack, to play again once the second ends.
    if (loopRunning_) return;
    runLoop();
}

void Composer::beginPerformance(bool record) {
    openIfClosed();
    NextFrameTime = services_.clock.now() + kFrameLength;
    StopRequested = false;
    StepLength = StepLengthFor(Tempo);
    // Step 1 falls due as soon as the clock passes this reading.
    NextStepTime = services_.clock.now();
    Playing = true;
    stepsPlayed_ = 0;
    stepsDropped_ = 0;
    if (record) take.Recording = true;
    harmony.SetChordTones(CurrentChord);
    midiClock_.Start(onRealtime, NextStepTime);
    arrangement_.start(PatternIndex);
    // An intro's first step is part of the song: the take keeps it.
    const bool keepStep0 = record && arrangement_.cue() == SectionCue::Intro;
    if (keepStep0) {
        take.Empty();
        take.ElapsedSeconds = 0;
    }
    playStep(0, NextStepTime);
    Step = 0;
    // Emptied after step 0 has played: a take never holds step 0's notes.
    if (record && !keepStep0) take.Empty();
    StartTime = services_.clock.now();
    if (record || !take.Recording) TakeStartTime = StartTime;
    if (record && recovery) recovery->begin(StartTime);
    stampTime(services_.clock.now());
}

void Composer::stampTime(double now) {
    ElapsedSeconds = static_cast<float>(now - StartTime);
    take.ElapsedSeconds = static_cast<float>(now - TakeStartTime);
}

void Composer::runLoop() {
    FlagScope running(loopRunning_);
    EventPump& pump = services_.pump;
    const Clock& clock = services_.clock;
    for (;;) {
        for (;;) {
            pump.yield();
            // Before any step: a chord only matters to the step after it.
            TakeDueChord();
            // Polled right before the frame's test, so that a step falling due
            // during the yield is not left behind the drawing.
            pollStep();
            const double now = clock.now();
            const bool stepDue = now > NextStepTime;
            // Drawing a frame takes a fraction of a millisecond. A step falling
            // due that soon is played on time first, rather than late behind
            // the drawing; neither deadline moves for it.
            const bool stepImminent = !stepDue && NextStepTime - now <= kFrameWork;
            if (now > NextFrameTime && !stepImminent) break;
            // Nothing due: sleep until the nearer deadline or the next event.
            if (!stepDue) {
                pump.waitUntil(stepImminent ? NextStepTime : std::min(NextStepTime, NextFrameTime));
            }
        }
        NextFrameTime += kFrameLength;
        // Frames missed during a hold-up are not drawn afterwards: the next one
        // is the first on the frame grid after the present, so a held arrow key
        // moves the tempo once per frame really drawn.
        SkipBehind(NextFrameTime, kFrameLength, clock.now(), 0);
        if (StopRequested) break;
        const double now = clock.now();
        stampTime(now);
        if (take.Recording && recovery) recovery->keep(take, now);
        draw();
        UpdateTempo();
        StepLength = StepLengthFor(Tempo);
    }
    voices.MelodyNoteOff();
}

// At most one step per poll, and both deadlines advance from their own values
// by whole step or frame lengths, never to the clock's reading. A step more
// than kLateStepBound behind the clock is not played late: after a hold-up
// (a modal window, a stalled machine) the missed steps are dropped and the
// performance goes on from the present on its grid, the step counter moved
// on by the steps dropped, so the pattern stays where the time has taken it.
void Composer::pollStep() {
    const double now = services_.clock.now();
    if (!(now > NextStepTime)) return;
    const long dropped = SkipBehind(NextStepTime, StepLength, now, kLateStepBound);
    if (dropped > 0) {
        stepsDropped_ += dropped;
        const int from = Step;
        Step = static_cast<int>((Step + dropped) % kStepsPerCycle);
        if (!dropSectionSteps(from, dropped)) return;
        // Each dropped step would have taken up the chord requested meanwhile.
        CurrentChord = pad.RequestedChord;
        harmony.SetChordTones(CurrentChord);
        if (!(now > NextStepTime)) return;
    }
    const double due = NextStepTime;
    NextStepTime += StepLength;
    Step = Step + 1 == kStepsPerCycle ? 0 : Step + 1;
    stampTime(now);
    if (!playStep(Step, due)) return;
    ++stepsPlayed_;
    // A chord requested since the last step sounds from the next one on.
    CurrentChord = pad.RequestedChord;
    harmony.SetChordTones(CurrentChord);
}

bool Composer::playStep(int step, double due) {
    const StepPlan plan = arrangement_.next(step, PatternIndex);
    if (plan.kind == StepPlan::End) {
        endSong(due);
        return false;
    }
    midiClock_.Step(onRealtime, due, StepLength);
    voices.setStepDue(due);
    if (plan.kind == StepPlan::InSection) {
        patterns.PlaySectionStep(plan.section, plan.style, plan.position);
    } else {
        patterns.PlayStep(step, PatternIndex, CurrentChord);
    }
    voices.setStepDue(kDueNow);
    if (arrangement_.endsAfterThisStep()) midiClock_.StopAfterStep(onRealtime, due);
    return true;
}

bool Composer::dropSectionSteps(int from, long count) {
    for (long k = 1; k <= count; ++k) {
        const auto step = static_cast<int>((from + k) % kStepsPerCycle);
        if (arrangement_.next(step, PatternIndex).kind == StepPlan::End) {
            endSong(services_.clock.now());
            return false;
        }
    }
    return true;
}

void Composer::endSong(double due) {
    stampTime(services_.clock.now());
    voices.setStepDue(due);
    for (int v = 0; v < kAccompanimentVoices; ++v) {
        if (voices.Voices[static_cast<size_t>(v)].Sounding) voices.VoiceNoteOff(v);
    }
    voices.setStepDue(kDueNow);
    StopPerformance();
}

void Composer::UpdateTempo() {
    if (UpHeld) ++Tempo;
    if (DownHeld) --Tempo;
    Tempo = std::clamp(Tempo, kMinTempo, kMaxTempo);
}

// Every note that reached the port ends there before it closes, and the
// clock's Stop follows the last of them.
void Composer::StopPerformance() {
    arrangement_.stop();
    voices.EndSoundingNotes();
    midiClock_.Stop(onRealtime, services_.clock.now());
    StopRequested = true;
    Playing = false;
    services_.midi.CloseMidiPort(midiPort);
    if (!take.Recording) return;
    take.Recording = false;
    SaveTake();
}

// ---- The take --------------------------------------------------------------

void Composer::SaveTake() {
    if (!recovery) {
        SaveTakeAs(take, services_.dialogs, exporter());
        return;
    }
    recovery->flush(take);
    recovery->waitIdle();
    const std::string unkept = recovery->failure();
    if (!unkept.empty()) {
        LogFailure("cannot keep the take in " + recovery->folder() + ": " + unkept);
        services_.dialogs.messageBox(Tr("Composer", kTakeUnkeptMessage) + "\r\n" + unkept,
                                     MessageButtons::Ok, MessageIcon::Critical, {});
    }
    const SaveOutcome saved =
        SaveTakeAs(take, services_.dialogs, exporter(),
                   Tr("Composer", unkept.empty() ? kTakeKeptNote : kTakeNotKeptNote));
    // A cancel after a failed save is no choice to drop the take.
    if (saved == SaveOutcome::CancelledAfterFailure) {
        recovery->keepFile();
    } else {
        recovery->discard();
    }
}

// The window's export, or else one at once on this thread.
SongExporter Composer::exporter() const {
    if (onExportSong) return onExportSong;
    const SynthSettings synth = ReadSynthSettings(services_.settings);
    return [sound = ExportSound{synth.soundFont, synth.volumeDb}](
               const EventTable& song, const std::string& path, std::string_view title) {
        return ExportSong(song, path, title, sound);
    };
}

// ---- Keys and buttons -------------------------------------------------------

void Composer::KeyDown(int code) {
    HandleKey(code, true);
    if (code == kKeyF1) StartFreeMode();
    if (code == kKeyF2) StartRecordMode();
    if (code == kKeyF3) StopPerformance();
    if (code == kKeyF4) RequestFill();
    if (code == kKeyF5) RequestEnding();
    if (code == kKeyF6) ToggleIntro();
}

void Composer::KeyUp(int code) {
    HandleKey(code, false);
}

void Composer::HandleKey(int code, bool down) {
    if (code == kKeyUp) UpHeld = down;
    if (code == kKeyDown) DownHeld = down;
    if (code == kKeyLeft || code == kKeyRight) {
        if (down) PatternIndex += code == kKeyLeft ? -1 : 1;
        // Sees the index before it is wrapped: passing between 0 and 4 changes
        // no voice on the key down, and the key up applies the new pattern.
        voices.ApplyPatternVoices(PatternIndex);
    }
    if (PatternIndex < 0) PatternIndex += patterns.Count();
    if (PatternIndex > patterns.Count() - 1) PatternIndex -= patterns.Count();
    draw();
}

void Composer::ShowHelp() {
    if (onShowHelp) onShowHelp();
}

void Composer::ShowOption() {
    if (onShowOption) onShowOption();
}

void Composer::ToggleIntro() {
    if (Playing || Closed) return;
    arrangement_.toggleIntro();
    draw();
}

// The step under way is the one played last, or the next once its time has
// come, even if the loop has not played it yet.
void Composer::RequestFill() {
    if (!Playing || !loopRunning_) return;
    const bool nextIsDue = services_.clock.now() > NextStepTime;
    const int step = nextIsDue ? (Step + 1) % kStepsPerCycle : Step;
    arrangement_.requestFill(step, PatternIndex);
}

void Composer::RequestEnding() {
    if (!Playing || !loopRunning_) return;
    arrangement_.requestEnding();
}

void Composer::SetKey(int key) {
    if (key < 0 || key >= kKeyCount) key = 0;
    if (key == key_) return;
    applyKey(key);
    WriteKey(services_.settings, key_);
    draw();
}

void Composer::applyKey(int key) {
    key_ = key;
    voices.setShift(KeyShift(key));
    chordNames_ = ChordNamesInKey(key);
}

void Composer::pressButton(int button) {
    switch (button) {
        case kStartButton:
            StartFreeMode();
            break;
        case kRecModeButton:
            StartRecordMode();
            break;
        case kStopButton:
            StopPerformance();
            break;
        case kHelpButton:
            ShowHelp();
            break;
        case kOptionButton:
            ShowOption();
            break;
        case kMidiResetButton:
            voices.EndSoundingNotes();
            services_.midi.CloseMidiPort(midiPort);
            services_.midi.OpenMidiPort(midiPort, services_.dialogs);
            break;
        default:
            break;
    }
}

// ---- The mouse ---------------------------------------------------------------

void Composer::MouseDown(int button, float x, float y) {
    if (button != kLeftButton) return;
    if (x <= kPadWidth) {
        openIfClosed();
        MelodyKeyUp(melodyKey_);
        MelodyHeld = true;
        pad.MapPointer(x, y);
        voices.MelodyNote = pad.PointerNote(harmony);
        pad.ChordFromPointer(CurrentChord);
        voices.MelodyNoteOn();
        return;
    }
    pressButton(ButtonAt(x, y));
}

void Composer::MouseMove(float x, float y) {
    pad.MapPointer(x, y);
    pad.ChordFromPointer(CurrentChord);
    const int note = std::min(pad.PointerNote(harmony), 127);
    if (note != voices.MelodyNote && MelodyHeld) {
        voices.MelodyNoteOff();
        voices.MelodyNote = note;
        voices.MelodyNoteOn();
    }
    HoverButton = pad.PointerX > kPadWidth ? ButtonAt(x, y) : kNoButton;
    if (!Playing) draw();
}

void Composer::MouseUp(int button, float, float) {
    if (button != kLeftButton) return;
    MelodyHeld = false;
    voices.MelodyNoteOff();
}

void Composer::MelodyKeyDown(int note, int velocity) {
    if (Closed) return;
    openIfClosed();
    // One melody note sounds at a time: the one the pad or a key holds ends.
    if (MelodyHeld || melodyKey_ >= 0) voices.MelodyNoteOff();
    melodyKey_ = note;
    voices.MelodyNote = note;
    voices.MelodyNoteOn(velocity, MelodyPitch::AsPlayed);
}

void Composer::MelodyKeyUp(int note) {
    if (note < 0 || note != melodyKey_) return;
    melodyKey_ = -1;
    // The pad may have taken the melody over meanwhile.
    if (voices.MelodyNote == note) voices.MelodyNoteOff();
}

void Composer::RequestChord(int chord) {
    if (chord < 0 || chord >= kChordCount) return;
    pad.RequestedChord = chord;
    pendingChord_ = -1;
    pendingChordDue_ = kNever;
}

void Composer::RequestChordAt(int chord, double due) {
    TakeDueChord();
    const bool valid = chord >= 0 && chord < kChordCount;
    pendingChord_ = valid ? chord : -1;
    pendingChordDue_ = valid ? due : kNever;
}

void Composer::TakeDueChord() {
    if (pendingChord_ >= 0 && services_.clock.now() > pendingChordDue_) {
        RequestChord(pendingChord_);
    }
}

void Composer::CloseRequest() {
    voices.EndSoundingNotes();
    // As STOP does: every note ends before the save dialog shows.
    if (take.Recording) StopPerformance();
    WriteMelodyInst(services_.settings, voices.MelodyInst);
    voices.MelodyNoteOff();
    // The clock's Stop after the last note; a recording's stop has sent it.
    midiClock_.Stop(onRealtime, services_.clock.now());
    // Closed, and not opened again only to be closed: each open of the
    // built-in synthesizer starts its sound output anew.
    services_.midi.CloseMidiPort(midiPort);
    StopRequested = true;
    Closed = true;
}

}  // namespace orvane
