/*
 * Builds the Player window from fixed pixel sizes and wires it to a Player object. The three
 * buttons call its handlers, and its onDraw and onButtons callbacks repaint the picture and the
 * button states at once. A right-click or Ctrl+E action exports the open song. The Player is
 * created in the constructor body and loads its song on the first show. A close during playback
 * defers the window's deletion until the click handler that runs the playback has returned.
 */
#include "player/ui/frm_player.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <utility>

#include "dialogs/app_services.h"
#include "dialogs/song_export_progress.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/qt_window.h"
#include "settings/settings_values.h"

namespace orvane {
namespace {

constexpr int kClientWidth = 341;
constexpr int kClientHeight = 94;
constexpr int kButtonY = 64;
constexpr int kButtonWidth = 109;
constexpr int kButtonHeight = 25;

// Shows a surface's pixels as they are.
class PictureBox final : public QWidget {
  public:
    // Holds a reference to the surface, not a copy, so each paint shows its current pixels; the
    // surface must stay alive while the box can paint. WA_OpaquePaintEvent tells Qt that the image
    // covers the widget, so no background is filled before each paint.
    PictureBox(const Surface& surface, QWidget* parent) : QWidget(parent), surface_(surface) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, surface_.image());
    }

  private:
    const Surface& surface_;
};

}  // namespace

// The sound for a WAV export is read from the settings once, here, so every export uses it as it
// stood when the window opened. The hold on the program's own ports is taken now and dropped in
// closeEvent.
frmPlayer::frmPlayer(AppServices& app, QWidget* parent)
    : QWidget(parent),
      dialogs_(this),
      sound_{ReadSynthSettings(app.settings).soundFont, ReadSynthSettings(app.settings).volumeDb},
      ownPorts_(HoldOwnPorts(app.midi.system())) {
    // Made in the body, after every member initialiser has run, so dialogs_ exists when the Player
    // is handed a reference to it.
    player_ = std::make_unique<Player>(
        PlayerServices{app.midi, dialogs_, app.clock, app.pump, UserDecimalPoint()});
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The client area is 341 by 94. The picture sits at (4, 4), and three buttons 109 wide sit at
    // x 4, 116 and 228 on y 64. That leaves 3 pixels between the buttons and 4 at the right edge
    // (228 + 109 = 337).
    setFixedSize(kClientWidth, kClientHeight);
    setWindowTitle(Player::kTitle);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);

    picMain_ = new PictureBox(player_->picture(), this);
    picMain_->setObjectName("picMain");
    picMain_->setGeometry(4, 4, PlayerDisplay::kWidth, PlayerDisplay::kHeight);
    cmdOPEN_ = makeButton("cmdOPEN", QT_TRANSLATE_NOOP("frmPlayer", "ファイルを開く"), 4);
    cmdPlay_ = makeButton("cmdPlay", QT_TRANSLATE_NOOP("frmPlayer", "再生"), 116);
    cmdSTOP_ = makeButton("cmdSTOP", QT_TRANSLATE_NOOP("frmPlayer", "停止"), 228);
    connect(cmdOPEN_, &QPushButton::clicked, this, [this] { player_->OpenClicked(); });
    connect(cmdPlay_, &QPushButton::clicked, this, [this] { playClicked(); });
    connect(cmdSTOP_, &QPushButton::clicked, this, [this] { player_->StopClicked(); });

    // At once, as the picture is refreshed: painting later, from the event
    // loop, could hold up an event that falls due in the meantime.
    player_->onDraw = [this] { picMain_->repaint(); };
    player_->onButtons = [this] { applyButtons(); };
    addExportAction();

    CentreOnScreen(*this);
}

void frmPlayer::addExportAction() {
    auto* action =
        new QAction(QCoreApplication::translate("frmPlayer", "MIDI/WAVファイルに書き出す…"), this);
    action->setObjectName("actExport");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(action, &QAction::triggered, this, [this] { exportSong(); });
    addAction(action);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void frmPlayer::exportSong() {
    if (player_->playing() || player_->SongPath.empty()) return;
    const std::string title =
        QCoreApplication::translate("frmPlayer", "曲を書き出す").toStdString();
    const std::string path = dialogs_.saveFile({MidiFileType(), WavFileType()}, "", title, "mid");
    // An empty path is the dialog cancelled.
    if (path.empty()) return;
    const ExportResult result =
        ExportSongWithProgress(player_->events, path, SongTitleOf(player_->SongPath), sound_, this);
    // A written file or an export the user stopped needs no message; any other outcome is logged
    // and shown as an error.
    if (result.outcome != ExportOutcome::Written && result.outcome != ExportOutcome::Stopped) {
        const std::string message = ExportFailureMessage(result, path);
        LogFailure(message);
        dialogs_.messageBox(message, MessageButtons::Ok, MessageIcon::Critical, {});
    }
}

frmPlayer::~frmPlayer() = default;

QPushButton* frmPlayer::makeButton(const char* name, const char* caption, int x) {
    auto* button = new QPushButton(TrQ("frmPlayer", caption), this);
    button->setObjectName(name);
    button->setGeometry(x, kButtonY, kButtonWidth, kButtonHeight);
    QFont font(MapFontFamily("MS UI Gothic"));
    // 9 points at 96 pixels per inch: 9 * 96 / 72 = 12 pixels. It is set in pixels, so it does not
    // follow the screen's DPI.
    font.setPixelSize(static_cast<int>(std::lround(9 * 96.0 / 72.0)));
    button->setFont(font);
    return button;
}

// The buttons are painted at once: Play changes them right before the song's
// first events fall due, which a later painting would hold up.
void frmPlayer::applyButtons() {
    const std::pair<QPushButton*, bool> states[] = {{cmdOPEN_, player_->buttons.open},
                                                    {cmdPlay_, player_->buttons.play},
                                                    {cmdSTOP_, player_->buttons.stop}};
    for (const auto& [button, enabled] : states) {
        button->setEnabled(enabled);
        button->repaint();
    }
}

void frmPlayer::showEvent(QShowEvent*) {
    // Qt sends a show event each time the window is shown again; the Player loads only on the
    // first.
    if (loaded_) return;
    loaded_ = true;
    player_->Load();
}

bool frmPlayer::OpenSong(const std::string& path) {
    // No song is swapped under a running playback; the caller gets false, as for a song that was
    // not loaded.
    if (player_->playing()) return false;
    return player_->LoadSong(path);
}

void frmPlayer::playClicked() {
    player_->PlayClicked();
    // PlayClicked returns only once playback has ended. If the window was closed meanwhile,
    // closeEvent cleared WA_DeleteOnClose and set this flag, so deletion is queued now that the
    // loop is no longer on the stack.
    if (deleteAfterPlayback_) deleteLater();
}

void frmPlayer::closeEvent(QCloseEvent* event) {
    // Read before CloseRequest, so it tells whether playback was running when the close came.
    const bool playing = player_->playing();
    player_->CloseRequest();
    // Drops the hold on the program's own ports taken in the constructor.
    ownPorts_.reset();
    // Qt would delete the window from inside the loop's next yield.
    if (playing && testAttribute(Qt::WA_DeleteOnClose)) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteAfterPlayback_ = true;
    }
    event->accept();
}

}  // namespace orvane
