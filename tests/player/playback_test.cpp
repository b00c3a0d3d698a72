#include <algorithm>
#include <map>

#include "tests/player/player_fixture.h"

namespace orvane::test {
namespace {

struct Expected {
    std::int32_t word;
    double due;  // seconds after the start
    double at;
};

class Playback : public PlayerFixture {
  protected:
    void expectSent(const std::vector<Expected>& expected) {
        const auto& sent = system.sent();
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].word, expected[i].word) << "message " << i;
            if (expected[i].due == kDueNow) {
                EXPECT_EQ(sent[i].due, kDueNow) << "message " << i;
            } else {
                EXPECT_NEAR(sent[i].due - kStart, expected[i].due, 1e-9) << "message " << i;
            }
            EXPECT_NEAR(sent[i].at - kStart, expected[i].at, 1e-9) << "message " << i;
        }
    }
    static constexpr double kStart = 1000.0;
    static constexpr double kLate = 1e-6;  // how late the scripted pump wakes
};

TEST_F(Playback, TheGoldenSongLeavesInFileOrderAtItsTimes) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    player.PlayClicked();
    // Events due together leave one per round; one whose time has passed goes
    // in the next round, due with the line above it; "on" and "Off" take their
    // rounds and send nothing.
    expectSent({
        {pc(1, 81), 0.0, kLate},
        {on(1, 60, 127), 0.0, kLate},
        {pc(9, 1), 0.5, 0.5 + kLate},
        {on(9, 42, 100), 0.5, 0.5 + kLate},
        {pc(8, 94), 0.5, 0.5 + kLate},
        {on(8, 64, 80), 0.5, 0.5 + kLate},
        {on(1, 60, 0), 0.5, 0.5 + kLate},
        {on(9, 42, 0), 1.0, 1.0 + kLate},
        {on(8, 64, 0), 1.0, 1.0 + kLate},
        {pc(6, 39), 1.0, 1.0 + kLate},
        {on(6, 39, 96), 1.0, 1.0 + kLate},
        // The song has no OFF line for it: ended at the end of the playback.
        {on(6, 39, 0), kDueNow, 1.05 + kLate},
    });
    // It ended at the first refresh after the last event.
    EXPECT_NEAR(clock.now() - kStart, 1.05 + kLate, 1e-9);
    EXPECT_EQ(system.opened(), (std::vector<int>{-1}));
    EXPECT_EQ(system.openOutputs(), 0);
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_EQ(player.PlayerStatus, "Stop");
    EXPECT_EQ(player.buttons, (PlayerButtons{.open = true, .play = true, .stop = false}));
    // Held to the total, the time of the last line.
    EXPECT_EQ(player.PlayElapsed, 0.75f);
}

TEST_F(Playback, EventsDueTogetherLeaveOnePerRound) {
    ASSERT_TRUE(player.LoadSong(writeSong(
        "chord.ovs", "0000.50\tOFF\t7\t60\r\n0000.50\tOFF\t7\t64\r\n0000.50\tOFF\t7\t67\r\n")));
    pump.setYieldCost(0.001);
    player.PlayClicked();
    const auto& sent = system.sent();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); ++i) {
        // One round yields once, twice with a refresh.
        EXPECT_GE(sent[i].at - sent[i - 1].at, 0.001 - 1e-9);
        EXPECT_LE(sent[i].at - sent[i - 1].at, 0.002 + 1e-9);
    }
}

TEST_F(Playback, ARefreshDrawsOnlyOnceTheEventsDueAreSent) {
    ASSERT_TRUE(player.LoadSong(writeSong(
        "start.ovs", "0000.00\tOFF\t7\t60\r\n0000.00\tOFF\t7\t64\r\n0000.00\tOFF\t7\t67\r\n")));
    std::vector<size_t> sentAtDraw;
    player.onDraw = [&] { sentAtDraw.push_back(system.sent().size()); };
    player.PlayClicked();
    // The first refresh fell due with the first event; it drew after the third.
    ASSERT_FALSE(sentAtDraw.empty());
    EXPECT_EQ(sentAtDraw.front(), 3u);
}

TEST_F(Playback, StopLetsEventsDueBeforeTheNextRefreshThrough) {
    ASSERT_TRUE(player.LoadSong(writeSong("stop.ovs",
                                          "0000.30\tOFF\t2\t30\r\n0000.33\tOFF\t2\t33\r\n"
                                          "0000.34\tOFF\t2\t34\r\n0000.36\tOFF\t2\t36\r\n"
                                          "0000.50\tOFF\t2\t50\r\n")));
    pump.at(kStart + 0.32, [&] {
        player.StopClicked();
        // At once, while the loop still runs.
        EXPECT_EQ(player.PlayerStatus, "Stop");
        EXPECT_EQ(player.buttons, (PlayerButtons{.open = true, .play = true, .stop = false}));
        EXPECT_TRUE(player.playing());
    });
    player.PlayClicked();
    EXPECT_EQ(system.words(),
              (std::vector<std::int32_t>{on(2, 30, 0), on(2, 33, 0), on(2, 34, 0)}));
    EXPECT_LT(clock.now() - kStart, 0.36);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.PlayerStatus, "Stop");
    EXPECT_FALSE(control.MidiIsOpen());
}

// However the playback ends, every note on the song sent has its note off
// when the port closes: a system port would hold on to it, and may give a
// note struck twice a voice for each strike.
TEST(PlaybackEnding, LeavesNoNoteSounding) {
    std::string cut = "0000.00\tON\t1\t81\t60\t127\r\n";
    for (int i = 1; i < EventTable::kCapacity; ++i) cut += "0000.00\tOFF\t2\t30\r\n";
    cut += "0000.10\tOFF\t1\t60\r\n";  // beyond the table: left out
    // As a take holds it when a chord voice strikes the note that the next
    // voice's note off then ends; a drum struck again without a note off.
    const std::string twice =
        "0000.00\tON\t8\t94\t64\t80\r\n0000.10\tON\t8\t94\t64\t80\r\n"
        "0000.10\tOFF\t8\t64\r\n0000.20\tON\t9\t1\t42\t100\r\n"
        "0000.30\tON\t9\t1\t42\t100\r\n0000.70\tOFF\t7\t60\r\n";
    enum class Act { None, Stop, Close };
    const struct {
        const char* name;
        std::string song;
        Act act;  // at 0.6 s, while 9/42 and 8/64 sound in the golden song
    } cases[] = {
        {"end of the song", ReadFile(GoldenSongPath()), Act::None},  // 6/39 has no OFF
        {"stop", ReadFile(GoldenSongPath()), Act::Stop},
        {"window closed", ReadFile(GoldenSongPath()), Act::Close},
        {"cut at the line cap", cut, Act::None},
        {"notes struck twice", twice, Act::None},
        {"notes struck twice, stopped", twice, Act::Stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        ASSERT_TRUE(rig.player.LoadSong(rig.writeSong("song.ovs", c.song)));
        rig.pump.at(rig.clock.now() + 0.6, [&] {
            if (c.act == Act::Stop) rig.player.StopClicked();
            if (c.act == Act::Close) rig.player.CloseRequest();
        });
        rig.player.PlayClicked();
        // Strikes not yet ended, by channel and note.
        std::map<std::pair<int, int>, int> sounding;
        for (const auto& sent : rig.system.sent()) {
            const auto m = UnpackShortMessage(sent.word);
            if (m->kind() != kNoteOn) continue;
            int& strikes = sounding[{m->channel(), m->data1}];
            strikes = m->data2 > 0 ? strikes + 1 : std::max(strikes - 1, 0);
        }
        for (const auto& [note, strikes] : sounding) {
            EXPECT_EQ(strikes, 0) << "channel " << note.first << " note " << note.second;
        }
        EXPECT_EQ(rig.system.openOutputs(), 0);
    }
}

TEST_F(Playback, PlayWithoutASongEndsAtTheFirstRefresh) {
    std::vector<std::string> drawn;
    player.onDraw = [&] {
        drawn.push_back(player.PlayerStatus + " " +
                        PlayerTimesText(player.PlayElapsed, player.events.total(), "."));
    };
    player.PlayClicked();
    EXPECT_EQ(drawn,
              (std::vector<std::string>{"Playing 0000.00 / 0000.00", "Stop 0000.00 / 0000.00",
                                        "Stop 0000.00 / 0000.00"}));
    EXPECT_NEAR(clock.now() - kStart, kLate, 1e-9);
    EXPECT_EQ(player.PlayElapsed, 0.0f);
    EXPECT_TRUE(system.sent().empty());
}

TEST_F(Playback, AFailedOpenIsReportedAndThePlaybackRunsSilently) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    system.failOpens(true);
    player.PlayClicked();
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{std::string("MIDIデバイスオープンに失敗しました\r\n") +
                                        CaptureMidiSystem::kFailedOpen}));
    EXPECT_TRUE(system.sent().empty());
    EXPECT_NEAR(clock.now() - kStart, 1.05 + kLate, 1e-9);
    EXPECT_EQ(player.PlayerStatus, "Stop");
}

TEST_F(Playback, ClosingEndsThePlaybackAndItsSoundingNotesAtOnce) {
    ASSERT_TRUE(player.LoadSong(GoldenSongPath()));
    pump.at(kStart + 0.6, [&] { player.CloseRequest(); });
    player.PlayClicked();
    const std::vector<std::int32_t> words = system.words();
    ASSERT_EQ(words.size(), 9u);
    // Notes 9/42 and 8/64 were sounding; 1/60 had been ended by the song.
    EXPECT_EQ(std::vector<std::int32_t>(words.begin() + 7, words.end()),
              (std::vector<std::int32_t>{on(8, 64, 0), on(9, 42, 0)}));
    EXPECT_EQ(system.sent().back().due, kDueNow);
    EXPECT_NEAR(clock.now() - kStart, 0.6, 1e-9);
    // Closed, and not opened again only to be closed.
    EXPECT_EQ(system.opened(), (std::vector<int>{-1}));
    EXPECT_EQ(system.openOutputs(), 0);
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_FALSE(player.playing());
}

TEST_F(Playback, ClosingWhileIdleOpensNothing) {
    player.CloseRequest();
    EXPECT_TRUE(system.opened().empty());
    EXPECT_EQ(system.openOutputs(), 0);
    EXPECT_FALSE(control.MidiIsOpen());
    EXPECT_TRUE(system.sent().empty());
}

TEST_F(Playback, EveryPlayStartsFromTheFirstEvent) {
    ASSERT_TRUE(player.LoadSong(writeSong("one.ovs", "0000.10\tOFF\t3\t33\r\n")));
    player.PlayClicked();
    player.PlayClicked();
    EXPECT_EQ(system.words(), (std::vector<std::int32_t>{on(3, 33, 0), on(3, 33, 0)}));
}

}  // namespace
}  // namespace orvane::test
