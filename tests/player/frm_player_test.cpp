/*
 * Drives the Player window as a user would, through its buttons, a file dialog and Ctrl+E, while
 * playback runs on a virtual clock through a scripted pump and the MIDI words sent are captured.
 * The clock, settings, control and MIDI system come from CaptureRig; pump.at hooks a callback to a
 * clock time inside the play loop, which is how the tests act in the middle of playback. Each
 * fixture builds its window after the AppServices it is given, and the export fixture compares
 * written files byte for byte with ones made directly by ExportSong.
 */
#include "player/ui/frm_player.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "dialogs/app_services.h"
#include "song/song_export.h"
#include "song/song_reader.h"
#include "tests/player/player_fixture.h"
#include "tests/support/files.h"

namespace orvane::test {
namespace {

class PlayerWindow : public testing::Test, public CaptureRig<> {
  protected:
    QPushButton* button(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // States in the order Open, Play, Stop, so tests compare them against three-element lists.
    std::vector<bool> enabled(QWidget& w) {
        return {button(w, "cmdOPEN")->isEnabled(), button(w, "cmdPlay")->isEnabled(),
                button(w, "cmdSTOP")->isEnabled()};
    }
    void click(QWidget& w, const char* name) { QTest::mouseClick(button(w, name), Qt::LeftButton); }

    // Declared after the CaptureRig base has built clock, settings, control and system, which pump
    // and app are given.
    ScriptedPump pump{clock};
    AppServices app{settings, control, clock, pump};

    void SetUp() override { pump.setHorizon(1100); }
};

TEST_F(PlayerWindow, LaysOutItsPictureAndButtons) {
    frmPlayer w(app);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Orvane Player");
    EXPECT_EQ(w.size(), QSize(341, 94));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(224, 224, 224));
    auto* pic = w.findChild<QWidget*>("picMain");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->geometry(), QRect(4, 4, 333, 53));
    struct Case {
        const char* name;
        const char* caption;
        int x;
    } cases[] = {
        {"cmdOPEN", "ファイルを開く", 4}, {"cmdPlay", "再生", 116}, {"cmdSTOP", "停止", 228}};
    for (const auto& c : cases) {
        const QPushButton* b = button(w, c.name);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(b->geometry(), QRect(c.x, 64, 109, 25)) << c.name;
        EXPECT_EQ(b->font().family(), "IPAPGothic");
    }
    EXPECT_EQ(enabled(w), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(w.player().PlayerStatus, "Orvane Player");
    // The picture shows the display once loaded.
    EXPECT_EQ(pic->grab().toImage().pixelColor(200, 25), QColor(143, 176, 143));
}

TEST_F(PlayerWindow, OpenPlayAndStopThroughTheButtons) {
    frmPlayer w(app);
    w.show();
    // Answers the dialog that cmdOPEN opens: the zero-delay timer fires inside the dialog's own
    // event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(GoldenSongPath()));
        static_cast<QDialog*>(dialog)->accept();
    });
    click(w, "cmdOPEN");
    ASSERT_EQ(w.player().SongPath, GoldenSongPath());

    std::vector<bool> duringPlay, afterStop;
    // Fires while Play's loop runs, so the states read first are those of playback, and Stop is
    // then pressed mid-song.
    pump.at(1000.3, [&] {
        duringPlay = enabled(w);
        click(w, "cmdSTOP");
        afterStop = enabled(w);
        // Play again while the loop runs on to its refresh: nothing starts.
        click(w, "cmdPlay");
    });
    // Returns only when the loop ends, so the expectations below see what the callback recorded.
    click(w, "cmdPlay");
    EXPECT_EQ(duringPlay, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(afterStop, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(enabled(w), (std::vector<bool>{true, true, false}));
    // One port, -1, stays open for the whole play.
    EXPECT_EQ(system.opened(), (std::vector<int>{-1}));
    // The note still sounding is ended before the port closes.
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{pc(1, 81), on(1, 60, 127), on(1, 60, 0)}));
    EXPECT_EQ(w.player().PlayerStatus, "Stop");
}

TEST_F(PlayerWindow, ClosingDuringPlaybackDeletesTheWindowOnlyAfterTheLoop) {
    QPointer<frmPlayer> w = new frmPlayer(app);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    ASSERT_TRUE(w->player().LoadSong(GoldenSongPath()));
    bool aliveAfterClose = false;
    // Closing mid-play must not free the window while the loop still uses it; even flushing
    // deferred deletions leaves it alive here.
    pump.at(1000.6, [&] {
        w->close();
        // What the loop's next yield would do with a pending deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClose = !w.isNull();
    });
    QTest::mouseClick(w->findChild<QPushButton*>("cmdPlay"), Qt::LeftButton);
    EXPECT_TRUE(aliveAfterClose);
    // The clock stands at the close time, so playback stopped with the close instead of running
    // on.
    EXPECT_NEAR(clock.now(), 1000.6, 1e-9);
    // The last word ends note 42 with on(9, 42, 0), as Stop ends a note with on(1, 60, 0) above.
    EXPECT_EQ(system.words().back(), on(9, 42, 0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the loop over, the same flush deletes the window and QPointer reads null.
    EXPECT_TRUE(w.isNull());
}

// The window opened on a song named from outside (the command line).
class PlayerOpenedWithSong : public PlayerWindow {
  protected:
    // The base SetUp sets the pump's horizon before the window is shown.
    void SetUp() override {
        PlayerWindow::SetUp();
        window.show();
    }

    // Keeps the text of the next message box and closes it with OK.
    void answerNextMessage() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            messageText = box->text().toStdString();
            box->accept();
        });
    }

    frmPlayer window{app};
    std::string messageText;
};

TEST_F(PlayerOpenedWithSong, AGoodSongIsLoadedAndPlays) {
    ASSERT_TRUE(window.OpenSong(GoldenSongPath()));
    EXPECT_EQ(window.player().SongPath, GoldenSongPath());
    EXPECT_EQ(window.player().PlayerStatus, "Orvane Player");
    for (const char* name : {"cmdOPEN", "cmdPlay", "cmdSTOP"}) {
        EXPECT_TRUE(window.findChild<QPushButton*>(name)->isEnabled()) << name;
    }

    QTest::mouseClick(window.findChild<QPushButton*>("cmdPlay"), Qt::LeftButton);
    const std::vector<std::int32_t> words = system.words();
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], pc(1, 81));
    EXPECT_EQ(words[1], on(1, 60, 127));
    EXPECT_EQ(window.player().PlayerStatus, "Stop");
}

TEST_F(PlayerOpenedWithSong, AnUnreadableSongShowsThePlayersMessageAndTheWindowStays) {
    const std::string missing = "/nowhere/missing.ovs";
    answerNextMessage();
    // OpenSong returns only after the queued answer has closed the message box, so messageText is
    // set by now.
    EXPECT_FALSE(window.OpenSong(missing));
    EXPECT_TRUE(messageText.starts_with("ファイルを読み込めませんでした\n" + missing + "\n"))
        << messageText;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.player().SongPath, "");
    EXPECT_EQ(window.player().events.EventCount, 0);
    EXPECT_EQ(window.player().PlayerStatus, "Orvane Player");
}

using test::ReadFile;

class PlayerExport : public PlayerWindow {
  protected:
    // Ctrl+E, answering a save dialog, if one shows, with `name`; returns
    // whether one showed.
    bool exportAs(QWidget& w, const QString& name) {
        bool shown = false;
        // Runs inside the save dialog's loop if Ctrl+E opens one; otherwise it fires in
        // processEvents below, finds no dialog and leaves shown false.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            shown = true;
            types = dialog->nameFilters();
            // A full path in the temporary folder, so the file lands beside the ones golden()
            // writes.
            dialog->selectFile(dir.filePath(name));
            static_cast<QDialog*>(dialog)->accept();
        });
        // As a user clicks the window first: a closed dialog leaves no window active here.
        QApplication::setActiveWindow(&w);
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        QCoreApplication::processEvents();  // the answer is not left for a later dialog
        return shown;
    }
    // Writes the same golden song straight through ExportSong under `name`, its suffix choosing
    // the format, and returns the bytes for comparison.
    std::string golden(const QString& name) {
        const EventTable song = ReadSongFile(GoldenSongPath(), ".")->events;
        const std::string path = dir.filePath(name).toStdString();
        EXPECT_EQ(ExportSong(song, path, "golden", {}).outcome, ExportOutcome::Written);
        return ReadFile(dir.filePath(name));
    }

    QTemporaryDir dir;
    QStringList types;
};

TEST_F(PlayerExport, CtrlEAndTheRightClickMenuOfferTheExport) {
    frmPlayer w(app);
    const QList<QAction*> actions = w.actions();
    // The export is the window's only action, and ActionsContextMenu lists actions on right click,
    // so the menu offers just it.
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "MIDI/WAVファイルに書き出す…");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_EQ(w.contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(PlayerExport, WritesTheOpenSongAsItsSuffixSaysAndNothingBeforeASongOrWhilePlaying) {
    frmPlayer w(app);
    w.show();
    EXPECT_FALSE(exportAs(w, "none.mid")) << "no song is open yet";
    ASSERT_TRUE(w.player().LoadSong(GoldenSongPath()));

    bool duringPlay = true;
    pump.at(1000.3, [&] {
        // Ctrl+E mid-play must open no dialog; Stop is then pressed so the click below can return.
        duringPlay = exportAs(w, "playing.mid");
        click(w, "cmdSTOP");
    });
    click(w, "cmdPlay");
    EXPECT_FALSE(duringPlay) << "nothing happens while the song plays";

    // A bare name gets .mid, the first type offered.
    EXPECT_TRUE(exportAs(w, "exported"));
    EXPECT_EQ(types, (QStringList{"Standard MIDI File (*.mid)", "WAV audio (*.wav)"}));
    EXPECT_TRUE(ReadFile(dir.filePath("exported.mid")) == golden("ref.mid"))
        << "a bare name is MIDI";
    EXPECT_TRUE(exportAs(w, "exported.wav"));
    EXPECT_TRUE(ReadFile(dir.filePath("exported.wav")) == golden("ref.wav"));
    // Neither refused export left a file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("none.mid")));
    EXPECT_FALSE(QFile::exists(dir.filePath("playing.mid")));
}

}  // namespace
}  // namespace orvane::test
