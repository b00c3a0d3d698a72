#pragma once

#include <functional>
#include <string>
#include <vector>

#include "midi/midi_control.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/translate.h"
#include "player/event_sender.h"
#include "player/player_display.h"
#include "song/event_table.h"
#include "song/song_reader.h"

namespace orvane {

// What the Player needs from the outside.
struct PlayerServices {
    modMidiControl& midi;
    Dialogs& dialogs;
    const Clock& clock;
    EventPump& pump;
    std::string decimalPoint;  // of the user's number settings
};

struct PlayerButtons {
    bool open = true;
    bool play = true;
    bool stop = true;
    friend bool operator==(const PlayerButtons&, const PlayerButtons&) = default;
};

// The Player's state and rules: the engine behind the Player window. The
// window turns its events into these calls and shows the picture and the
// buttons' states.
class Player {
  public:
    static constexpr const char* kTitle = "Orvane Player";
    static constexpr const char* kOpenTitle = QT_TRANSLATE_NOOP("Player", "ファイルを開く");

    explicit Player(PlayerServices services);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The window's load.
    void Load();
    void OpenClicked();
    // Plays the song from its first event; returns when playback has ended,
    // with every note the song left sounding ended before the port closes.
    void PlayClicked();
    void StopClicked();
    // Never refused. During playback it ends the sounding notes and makes the
    // loop return at once, without touching the window any more.
    void CloseRequest();

    // Reads the song at `path` into the event table and shows it. A file that
    // cannot be read leaves the song, the path and the display as they were.
    // Returns whether the file was read.
    bool LoadSong(const std::string& path);
    void DrawPlayerDisplay();

    // The picture has been drawn anew and is to be shown.
    std::function<void()> onDraw;
    // The buttons' enabled states have changed.
    std::function<void()> onButtons;

    const Surface& picture() const { return display_.surface(); }
    // Whether the playback loop is running (it is on the stack of PlayClicked).
    bool playing() const { return playing_; }

    std::string SongPath;
    std::string PlayerStatus;
    EventTable events;
    float PlayElapsed = 0;
    bool StopPressed = false;
    MidiPort midiPort;
    PlayerButtons buttons;

  private:
    void StopHandling();
    void setButtons(PlayerButtons b);

    PlayerServices services_;
    PlayerDisplay display_;
    EventSender sender_;
    bool playing_ = false;
    bool closing_ = false;
};

// The message for lines of a song file that were left out.
std::string LeftOutLinesMessage(const LeftOutLines& rejected);
// The message for a song file that could not be read.
std::string UnreadableSongMessage(const std::string& path, const std::string& reason);

}  // namespace orvane
