#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "midi/own_ports.h"
#include "platform/qt_dialogs.h"
#include "player/player.h"
#include "song/song_export.h"

class QPushButton;

namespace orvane {

struct AppServices;

// The Player window: turns button clicks and the close into the Player's
// handlers and shows its picture. While the playback loop runs inside a click
// handler the window is never destroyed: a close then only ends the playback,
// and a window that deletes itself on close does so once the loop has returned.
class frmPlayer final : public QWidget {
  public:
    explicit frmPlayer(AppServices& app, QWidget* parent = nullptr);
    ~frmPlayer() override;

    Player& player() { return *player_; }
    // Opens the song at `path` as the Open button does with the file chosen:
    // loads it, or shows the Player's message when it cannot be read. For a
    // shown window; false when the song was not loaded.
    bool OpenSong(const std::string& path);

    // Ctrl+E and the window's right-click menu: asks for a MIDI or WAV file
    // name and writes the open song there. Does nothing while the song plays
    // or before one is open.
    void exportSong();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* makeButton(const char* name, const char* caption, int x);
    void applyButtons();
    void playClicked();
    void addExportAction();

    QtDialogs dialogs_;
    ExportSound sound_;  // the configured one, for a WAV export
    std::unique_ptr<Player> player_;
    QWidget* picMain_ = nullptr;
    QPushButton* cmdOPEN_ = nullptr;
    QPushButton* cmdPlay_ = nullptr;
    QPushButton* cmdSTOP_ = nullptr;
    bool loaded_ = false;
    bool deleteAfterPlayback_ = false;
    // Orvane's own ports stay while the window is open, so that connections
    // to them last from one playback to the next.
    std::unique_ptr<OwnPorts::Hold> ownPorts_;
};

}  // namespace orvane
