#pragma once

#include <functional>
#include <string>

#include "composer/harmony.h"
#include "composer/take.h"
#include "composer/voices.h"
#include "midi/midi_control.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/settings_store.h"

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

// The Composer's state and rules: the engine behind the Composer window. The
// window turns its events into these calls and draws from these fields.
class Composer {
public:
    explicit Composer(ComposerServices services);
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // The window's load: the tables, then the MIDI port.
    void Load();
    void InitComposerTables();

    void MouseDown(int button, float x, float y);
    void MouseMove(float x, float y);
    void MouseUp(int button, float x, float y);
    // Never refused.
    void CloseRequest();

    // Called whenever the screen is to be drawn anew.
    std::function<void()> onDraw;

    Harmony harmony;
    PadMapping pad;
    Take take;
    MidiPort midiPort;
    VoiceBank voices;

    int CurrentChord = 0;
    int Tempo = 0;
    int PatternIndex = 0;
    bool Playing = false;
    bool StopRequested = false;
    bool MelodyHeld = false;
    int HoverButton = 0;

    ComposerServices& services() { return services_; }

private:
    void draw() {
        if (onDraw) onDraw();
    }
    void openIfClosed();

    ComposerServices services_;
};

}  // namespace orvane
