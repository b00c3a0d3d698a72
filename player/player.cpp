#include "player/player.h"

#include "platform/log.h"
#include "player/mod_cm_open.h"
#include "player/playback_loop.h"

namespace orvane {

Player::Player(PlayerServices services)
    : services_(std::move(services)), display_(services_.decimalPoint), sender_(midiPort) {}

void Player::Load() {
    PlayerStatus = kTitle;
    DrawPlayerDisplay();
}

void Player::OpenClicked() {
    // Right after Stop the loop runs on until its next refresh; a song swapped
    // in under it would be played from the middle.
    if (playing_) return;
    const std::string path = modCMOpen::ShowOpenDialog(
        services_.dialogs, FileFilter{Tr("Player", "OVS File(*.ovs)"), "*.ovs"}, "",
        Tr("Player", kOpenTitle));
    if (path.empty()) return;
    LoadSong(path);
}

bool Player::LoadSong(const std::string& path) {
    Result<SongReadResult> song = ReadSongFile(path, services_.decimalPoint);
    if (!song) {
        const std::string reason =
            IsSpecialFile(path) ? Tr("Player", "通常のファイルではありません") : song.message();
        LogFailure("cannot read " + path + ": " + reason);
        services_.dialogs.message(UnreadableSongMessage(path, reason));
        return false;
    }
    events = std::move(song->events);
    SongPath = path;
    DrawPlayerDisplay();
    if (!song->rejected.empty()) services_.dialogs.message(LeftOutLinesMessage(song->rejected));
    return true;
}

void Player::PlayClicked() {
    if (playing_) return;
    // A failed open has shown its message; the song plays on, silently.
    services_.midi.OpenMidiPort(midiPort, services_.dialogs);
    if (closing_) return;
    setButtons({.open = false, .play = false, .stop = true});
    StopPressed = false;
    sender_.Reset();
    PlaybackLoop loop(services_.clock, services_.pump, events, sender_, StopPressed, closing_);
    loop.onRefresh = [this](float elapsed) {
        PlayElapsed = elapsed;
        DrawPlayerDisplay();
    };
    PlayerStatus = Tr("Player", "Playing");
    playing_ = true;
    const PlaybackLoop::Ending ending = loop.Run();
    playing_ = false;
    if (ending == PlaybackLoop::Ending::Abandoned) return;
    // A system port keeps sounding what it was not told to end: a stopped
    // song, or one cut short at the table's end, would leave notes hanging.
    sender_.EndSoundingNotes();
    services_.midi.CloseMidiPort(midiPort);
    StopHandling();
    DrawPlayerDisplay();
}

void Player::StopClicked() {
    StopHandling();
}

void Player::StopHandling() {
    setButtons({.open = true, .play = true, .stop = false});
    PlayerStatus = Tr("Player", "Stop");
    StopPressed = true;
    DrawPlayerDisplay();
}

void Player::CloseRequest() {
    if (playing_) sender_.EndSoundingNotes();
    closing_ = true;
    // Closed, and not opened again only to be closed: each open of the
    // built-in synthesizer starts its sound output anew.
    services_.midi.CloseMidiPort(midiPort);
}

void Player::DrawPlayerDisplay() {
    display_.Draw(PlayerStatus, PlayElapsed, events.total(), SongPath);
    if (onDraw) onDraw();
}

void Player::setButtons(PlayerButtons b) {
    buttons = b;
    if (onButtons) onButtons();
}

std::string LeftOutLinesMessage(const LeftOutLines& rejected) {
    std::string text = TrQ("Player", "読み込めなかった行があります: %1 行 (最初は %2 行目)")
                           .arg(rejected.size())
                           .arg(rejected.front().lineNumber)
                           .toStdString();
    if (rejected.back().fault == LineFault::TableFull) {
        text += "\r\n" + TrQ("Player", "1 曲に入るのは %1 イベントまでです")
                             .arg(EventTable::kCapacity)
                             .toStdString();
    }
    return text;
}

std::string UnreadableSongMessage(const std::string& path, const std::string& reason) {
    return Tr("Player", "ファイルを読み込めませんでした") + "\r\n" + path + "\r\n" + reason;
}

}  // namespace orvane
