/*
 * Tests how the Player loads songs, either through OpenClicked, which asks the recording dialogs
 * for a path, or through LoadSong directly. Each test checks the song path, the event table's
 * count and total, and the messages shown. A load that cannot read its file leaves the earlier
 * song, its events and its picture as they were. A load that drops some lines still keeps every
 * line it could read. The decimal separator given to PlayerServices decides how song times are
 * read.
 */
#include <QDir>
#include <algorithm>

#include "tests/player/player_fixture.h"

namespace orvane::test {
namespace {

using PlayerLoad = PlayerFixture;

// The answer queued in fileAnswers is taken as the chosen file. The golden song gives 9 events,
// and its total is the time of its last line, 0.75.
TEST_F(PlayerLoad, OpenAsksForASongFileAndShowsIt) {
    dialogs.fileAnswers = {GoldenSongPath()};
    player.OpenClicked();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "open");
    EXPECT_EQ(dialogs.asked[0].text, "ファイルを開く");
    EXPECT_EQ(dialogs.asked[0].filter, "OVS File(*.ovs)|*.ovs");
    EXPECT_EQ(player.SongPath, GoldenSongPath());
    EXPECT_EQ(player.events.EventCount, 9);
    EXPECT_EQ(player.events.total(), 0.75f);
}

// No answer is queued, so the dialog returns as cancelled. The picture is copied first so it can
// be compared pixel for pixel afterwards.
TEST_F(PlayerLoad, ACancelledDialogChangesNothing) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    const QImage before = player.picture().image().copy();
    player.OpenClicked();
    EXPECT_EQ(player.SongPath, GoldenSongPath());
    EXPECT_EQ(player.events.EventCount, 9);
    EXPECT_EQ(player.picture().image(), before);
}

TEST_F(PlayerLoad, BadLinesAreReportedOnceAndTheRestLoads) {
    const std::string bytes =
        "0000.10\tOFF\t1\t60\r\n\r\n0000.20\tON\t1\t2\t3\r\n0000.30\tOFF\t1\t61\r\n"
        "0000.40\tOFF\t99\t61\r\n0000.50\tOFF\t1\t62\r\n";
    const std::string path = writeSong("bad.ovs", bytes);
    ASSERT_TRUE(player.LoadSong(path));
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"読み込めなかった行があります: 2 行 (最初は 3 行目)"}));
    EXPECT_EQ(player.events.EventCount, 3);
    EXPECT_EQ(player.SongPath, path);
    // Reading the song leaves its file byte for byte as it was.
    EXPECT_EQ(ReadFile(path), bytes);
}

// All lines are valid, but the table holds only kCapacity of them. The message therefore counts
// the 3 extra lines, names line kCapacity + 1 as the first, and adds a second sentence about the
// cap.
TEST_F(PlayerLoad, TheMessageSaysWhenTheTableIsFull) {
    std::string bytes;
    for (int i = 0; i < EventTable::kCapacity + 3; ++i) bytes += "0001.00\tOFF\t1\t60\r\n";
    ASSERT_TRUE(player.LoadSong(writeSong("long.ovs", bytes)));
    EXPECT_EQ(player.events.EventCount, EventTable::kCapacity);
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"読み込めなかった行があります: 3 行 (最初は 32770 行目)\r\n"
                                        "1 曲に入るのは 32769 イベントまでです"}));
}

// A missing file, a folder and a device each log one stderr line and show one message with a
// reason. The device's reason is fixed text.
TEST_F(PlayerLoad, AFileThatCannotBeReadKeepsTheOldSong) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    const QImage before = player.picture().image().copy();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ovs"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.filePath("missing.ovs").toStdString(), {}},
        {dir.filePath("folder.ovs").toStdString(), {}},
        // A device (as a named pipe, which the reader's tests try) is refused
        // before any read: the reads of some never end.
        {"/dev/null", "通常のファイルではありません"},
    };
    for (const auto& [path, reason] : cases) {
        dialogs.asked.clear();
        dialogs.fileAnswers = {path};
        testing::internal::CaptureStderr();
        player.OpenClicked();
        const std::string logged = testing::internal::GetCapturedStderr();
        // rfind with position 0 tests whether the text starts with this prefix.
        EXPECT_EQ(logged.rfind("orvane: cannot read " + path + ": ", 0), 0u) << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        const auto messages = dialogs.messages();
        ASSERT_EQ(messages.size(), 1u) << path;
        const std::string start = "ファイルを読み込めませんでした\r\n" + path + "\r\n";
        EXPECT_EQ(messages[0].rfind(start, 0), 0u) << messages[0];
        EXPECT_GT(messages[0].size(), start.size()) << "no reason given";
        if (!reason.empty()) {
            EXPECT_EQ(messages[0], start + reason);
        }
        EXPECT_EQ(player.SongPath, GoldenSongPath());
        EXPECT_EQ(player.events.EventCount, 9);
        EXPECT_EQ(player.picture().image(), before);
    }
}

// A file of blank lines loads with no message as 0 events and a total of 0, so it does replace the
// 9-event song.
TEST_F(PlayerLoad, ASongWithoutEventLinesReplacesALongerOne) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    ASSERT_TRUE(player.LoadSong(writeSong("empty.ovs", "\r\n\r\n")));
    EXPECT_EQ(player.events.EventCount, 0);
    EXPECT_EQ(player.events.total(), 0.0f);
    EXPECT_TRUE(dialogs.messages().empty());
}

// A second Player built with "," reads "0012,35" as 12.35 seconds.
TEST_F(PlayerLoad, ACommaSeparatorReadsTheFilesWrittenUnderIt) {
    Player comma{PlayerServices{control, dialogs, clock, pump, ","}};
    ASSERT_TRUE(comma.LoadSong(writeSong("comma.ovs", "0012,35\tOFF\t1\t60\r\n")));
    EXPECT_EQ(comma.events.EventCount, 1);
    EXPECT_EQ(comma.events.EventTime[0], 12.35f);
    EXPECT_TRUE(dialogs.messages().empty());
}

}  // namespace
}  // namespace orvane::test
