// The Player window opened on a song named from outside (the command line).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/app_services.h"
#include "player/frm_player.h"
#include "tests/player/player_fixture.h"

namespace orvane::test {
namespace {

// Fixture with a shown Player window whose playback runs on a virtual clock and a scripted pump,
// and whose MIDI goes to a capturing system.
class PlayerOpenedWithSong : public testing::Test {
  protected:
    void SetUp() override {
        pump.setHorizon(1100);
        window.show();
    }

    // Keeps the text of the next message box and closes it with OK.
    void answerNextMessage() {
        // Queued with zero delay, this runs once the message box spins its own event loop, so it
        // must be set before the call that shows the box.
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            messageText = box->text().toStdString();
            box->accept();
        });
    }

    // Members are built in this order and each is given ones above it, so reordering them would
    // hand a later member an unbuilt one.
    VirtualClock clock;
    ScriptedPump pump{clock};
    MemorySettings settings;
    CaptureMidiSystem system{clock, {"capture"}};
    modMidiControl control{system, settings};
    AppServices app{settings, control, clock, pump};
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
    // Play runs inside the click, so by its return the captured words are there and the status
    // reads Stop.
    EXPECT_EQ(window.player().PlayerStatus, "Stop");
}

TEST_F(PlayerOpenedWithSong, AnUnreadableSongShowsThePlayersMessageAndTheWindowStays) {
    const std::string missing = "/nowhere/missing.ovs";
    answerNextMessage();
    EXPECT_FALSE(window.OpenSong(missing));
    EXPECT_TRUE(messageText.starts_with("ファイルを読み込めませんでした\n" + missing + "\n"))
        << messageText;
    EXPECT_TRUE(window.isVisible());
    // A failed open leaves no path, no events and the status it had before.
    EXPECT_EQ(window.player().SongPath, "");
    EXPECT_EQ(window.player().events.EventCount, 0);
    EXPECT_EQ(window.player().PlayerStatus, "Orvane Player");
}

}  // namespace
}  // namespace orvane::test
