#pragma once

#include <functional>
#include <limits>
#include <string>

#include "composer/arrangement.h"
#include "composer/harmony.h"
#include "composer/midi_clock.h"
#include "composer/patterns.h"
#include "composer/take.h"
#include "composer/take_recovery.h"
#include "composer/take_saving.h"
#include "composer/user_styles.h"
#include "composer/voices.h"
#include "composer/window_layout.h"
#include "midi/midi_control.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/settings_store.h"
#include "platform/translate.h"

namespace orvane {

// What the Composer needs from the outside.
struct ComposerServices {
    modMidiControl& midi;
    SettingsStore& settings;
    Dialogs& dialogs;
    const Clock& clock;
    EventPump& pump;
    std::string dataFolder;    // where the pattern files lie
    std::string decimalPoint;  // of the user's number settings
};

inline constexpr int kLeftButton = 1;

// Key codes of the Composer's keys.
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;
inline constexpr int kKeyF3 = 114;
inline constexpr int kKeyF4 = 115;
inline constexpr int kKeyF5 = 116;
inline constexpr int kKeyF6 = 117;

inline constexpr int kMinTempo = 40;
inline constexpr int kMaxTempo = 320;

// The drawn buttons of the side panel, numbered from the top.
enum ComposerButton {
    kNoButton = 0,
    kStartButton = 1,
    kRecModeButton = 2,
    kStopButton = 3,
    kHelpButton = 4,
    kOptionButton = 5,
    kMidiResetButton = 6,
};
// The button whose band holds the pointer (right of kButtonLeft, between
// kButtonsTop and kButtonsBottom), or none.
int ButtonAt(float x, float y);

inline constexpr const char* kTakeUnkeptMessage = QT_TRANSLATE_NOOP(
    "Composer", "録音をディスクに控えられませんでした。この録音はまだどこにも保存されていません。");
inline constexpr const char* kStylesRefusedMessage = QT_TRANSLATE_NOOP(
    "Composer", "次の自作スタイルは読み込めませんでした。ほかのスタイルはそのまま使えます。");

// The Composer's state and rules: the engine behind the Composer window. The
// window turns its events into these calls and draws from these fields.
//
// A performance runs as a loop inside the handler that started it, yielding to
// the window's events; the handlers that those yields deliver reach the loop
// only through the fields below.
class Composer {
  public:
    explicit Composer(ComposerServices services);
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // The window's load: the tables, a message for each style of the user's
    // own that was refused, then the MIDI port.
    void Load();
    void InitComposerTables();

    // Start a performance and return once it has ended. A start while one
    // runs begins it anew and returns at once: the running loop goes on from
    // the new start, so only one loop ever runs.
    void StartFreeMode();
    void StartRecordMode();
    // Ends the performance at the loop's next frame; in record mode offers the
    // take for saving first.
    void StopPerformance();
    void ShowHelp();
    void ShowOption();
    // F6: while no performance runs, arms the style's intro for the next
    // start, or disarms it.
    void ToggleIntro();
    // F4: during a performance, the fill-in from the next beat to the end of
    // the bar, or over the whole next bar when less than a beat remains.
    void RequestFill();
    // F5: during a performance, the ending from the next bar line; after it
    // the performance stops by itself, as StopPerformance stops it.
    void RequestEnding();
    SectionCue sectionCue() const { return arrangement_.cue(); }
    // Plays in the major key `key` (its tonic's semitones above C, 0..11;
    // anything else is C) from the next note on, names the ring's chords in
    // it and keeps it in the settings. Notes sounding end at their pitch.
    void SetKey(int key);
    int key() const { return key_; }
    // The chord labels of the degrees 0..6 in the key in force.
    const std::array<std::string, kChordCount>& chordNames() const { return chordNames_; }
    // Once per frame: held arrow keys move the tempo by one.
    void UpdateTempo();

    void KeyDown(int code);
    void KeyUp(int code);
    void HandleKey(int code, bool down);
    void MouseDown(int button, float x, float y);
    void MouseMove(float x, float y);
    void MouseUp(int button, float x, float y);
    // A MIDI keyboard: a key from the split up sounds `note` as the melody at
    // `velocity`, as a press on the pad does (ending the melody note that
    // sounds), at the pitch played in every key; its release ends it.
    // Recorded in the take like pad notes.
    void MelodyKeyDown(int note, int velocity);
    void MelodyKeyUp(int note);
    // A chord that the keys below the split ask for: taken over like one the
    // pointer asks for, after the next step. Replaces a pending request.
    void RequestChord(int chord);
    // A chord that keys still being struck suggest: requested as RequestChord
    // does once the clock passes `due`, unless another request replaces it
    // first; -1 withdraws the pending one. A request whose time has come
    // before this call is taken first.
    void RequestChordAt(int chord, double due);
    // Takes the pending request once its time has come. The performance loop
    // calls it on every round, before it plays a step; while no loop runs the
    // next request or the next performance takes it.
    void TakeDueChord();
    const Clock& clock() const { return services_.clock; }
    // Never refused. A recording is stopped first, as StopPerformance does,
    // which offers its take for saving; a running loop ends at its next
    // frame, without drawing.
    void CloseRequest();

    // SaveTakeAs on the take. Its recovery file is complete while the dialog
    // shows and goes once the take is saved or dropped (the dialog cancelled
    // at once); after a failed save and a cancel it stays, to be offered at
    // the next start. A take that could not be kept on disk is said first.
    void SaveTake();

    // Called whenever the screen is to be drawn anew.
    std::function<void()> onDraw;
    // The help screen and the option dialog, shown modally; unset: nothing.
    std::function<void()> onShowHelp;
    std::function<void()> onShowOption;
    // Writes the take as MIDI or WAV (the window shows a render's progress);
    // unset: at once, on this thread.
    SongExporter onExportSong;
    // Keeps the take being recorded on disk; unset: in memory only.
    TakeRecovery* recovery = nullptr;
    // MIDI clock, start and stop for the rest of the studio (see
    // MidiClockOut); unset: none are sent.
    MidiClockOut::Sink onRealtime;
    // Where the user's own styles lie (UserStylesFolder()); empty: none. Read
    // by InitComposerTables.
    std::string stylesFolder;

    Harmony harmony;
    PadMapping pad;
    Take take;  // also holds Recording and the time of the take's lines
    MidiPort midiPort;
    VoiceBank voices;
    Patterns patterns;

    int CurrentChord = 0;
    int Tempo = 0;
    int PatternIndex = 0;
    int Step = 0;
    bool Playing = false;
    bool StopRequested = false;
    bool UpHeld = false;
    bool DownHeld = false;
    bool MelodyHeld = false;
    int HoverButton = 0;
    double StartTime = 0;  // a clock reading
    // Seconds since the last start, as the screen's count shows them.
    float ElapsedSeconds = 0;
    // The clock reading that the take's times count from: the start of the
    // recording, which a start in free mode during it leaves running, so that
    // the take's times never run backwards.
    double TakeStartTime = 0;
    // Set by the close request: the window is going, nothing starts any more.
    bool Closed = false;

    bool loopRunning() const { return loopRunning_; }
    // The running loop's next step deadline (a clock reading).
    double nextStepTime() const { return NextStepTime; }
    // The steps of the grid that have fallen due since the performance began,
    // played or dropped after a hold-up. Step 0, which the start plays with
    // the first of them, is not among them. Steps that fall due between STOP
    // and the loop's end, which reach no port, count as played.
    long stepsPlayed() const { return stepsPlayed_; }
    long stepsDropped() const { return stepsDropped_; }

  private:
    void draw() {
        if (onDraw) onDraw();
    }
    void openIfClosed();
    void addUserStyles();
    void reportRefusedStyles();
    void start(bool record);
    void beginPerformance(bool record);
    void runLoop();
    void pollStep();
    // Plays `step` with its messages due at `due`.
    // false, playing nothing, when the performance ends at this step.
    bool playStep(int step, double due);
    // Moves the sections on over `count` steps dropped after `from`; false
    // when the performance ended among them.
    bool dropSectionSteps(int from, long count);
    // The performance ends by itself at the step due at `due`: every voice
    // ends there, in the take too, then it stops as StopPerformance does.
    void endSong(double due);
    // Moves the screen's count and the take's time on to the clock reading `now`.
    void stampTime(double now);
    void pressButton(int button);
    SongExporter exporter() const;
    void applyKey(int key);

    ComposerServices services_;
    MidiClockOut midiClock_;
    Arrangement arrangement_{patterns};
    int melodyKey_ = -1;  // the keyboard's melody key that sounds, or -1
    // The styles of the user's own that the last InitComposerTables refused.
    std::vector<StyleFault> refusedStyles_;
    int key_ = 0;
    std::array<std::string, kChordCount> chordNames_ = kChordNames;
    // The chord RequestChordAt holds back and the clock reading that it is
    // due at; -1 and never while none is pending.
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    int pendingChord_ = -1;
    double pendingChordDue_ = kNever;
    bool loopRunning_ = false;
    // The running loop's timing: lengths in seconds, deadlines clock readings.
    float StepLength = 0;
    double NextStepTime = 0;
    double NextFrameTime = 0;
    long stepsPlayed_ = 0;
    long stepsDropped_ = 0;
};

}  // namespace orvane
