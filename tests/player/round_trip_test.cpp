// A take recorded by the Composer, saved, then loaded and played by the Player:
// the Player sends the notes the Composer sent while recording, at their times,
// in whatever key they were played.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <set>

#include "composer/composer.h"
#include "midi/short_message.h"
#include "player/player.h"
#include "tests/composer/style_folder.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/scripted_pump.h"

namespace orvane::test {
namespace {

// The Composer sounds the melody on channel 0 and ends it with a note off;
// its song lines put it on channel 1, ended by a note on with velocity 0.
std::int32_t AsPlayedFromTheSong(std::int32_t word) {
    const ShortMessage m = *UnpackShortMessage(word);
    const int channel = m.channel() == kMelodyChannel ? kMelodySongChannel : m.channel();
    if (m.kind() == kNoteOff) return PackShortMessage(kNoteOn, channel, m.data1, 0);
    return PackShortMessage(m.kind(), channel, m.data1, m.data2);
}

// Whether every pitched note on among `sent` lies in the major key `key`.
bool AllInMajorKey(const std::vector<CaptureMidiSystem::Sent>& sent, int key) {
    const std::set<int> major = {0, 2, 4, 5, 7, 9, 11};
    for (const auto& s : sent) {
        const ShortMessage m = *UnpackShortMessage(s.word);
        if (m.kind() != kNoteOn || m.data2 == 0 || m.channel() == kDrumChannel) continue;
        if (!major.count((m.data1 - key + 12) % 12)) return false;
    }
    return true;
}

// A take of a built-in pattern, one of a style of the user's own and one in
// D: the take holds the notes as they sounded, so the Player needs neither
// the style nor the key.
struct Recorded {
    const char* name;
    bool ownStyle;
    int key;
};

class RoundTrip : public testing::TestWithParam<Recorded> {};

TEST_P(RoundTrip, APlayedTakeSendsWhatTheComposerSentWhileRecording) {
    const bool ownStyle = GetParam().ownStyle;
    StylesFolder styles;
    if (ownStyle) styles.addExample("bossa");
    VirtualClock clock;
    ScriptedPump pump{clock};
    pump.setHorizon(clock.now() + 60);
    MemorySettings settings;
    RecordingDialogs dialogs;
    CaptureMidiSystem system{clock, {"capture"}};
    modMidiControl control{system, settings};
    Composer composer{
        ComposerServices{control, settings, dialogs, clock, pump, PLAYER_PATTERN_DATA, "."}};
    composer.stylesFolder = styles.path();
    composer.Load();
    if (ownStyle) {
        composer.PatternIndex = kPatternCount;
        ASSERT_EQ(composer.patterns.Name(composer.PatternIndex), "Bossa");
    }
    composer.SetKey(GetParam().key);
    QTemporaryDir dir;
    const std::string path = dir.filePath("take.ovs").toStdString();
    dialogs.fileAnswers = {path};

    // Step 0 sounds before the take is emptied, so it is not part of it.
    const double t0 = clock.now();
    size_t recordedFrom = 0;
    pump.at(t0, [&] { recordedFrom = system.sent().size(); });
    pump.at(t0 + 0.075, [&] { composer.MouseDown(kLeftButton, 255, 200); });
    pump.at(t0 + 0.31, [&] { composer.MouseMove(261, 200); });
    pump.at(t0 + 0.62, [&] { composer.MouseMove(200, 300); });  // another chord
    pump.at(t0 + 0.93, [&] { composer.MouseUp(kLeftButton, 200, 300); });
    pump.at(t0 + 1.2, [&] { composer.MouseDown(kLeftButton, 140, 150); });
    pump.at(t0 + 1.44, [&] { composer.MouseUp(kLeftButton, 140, 150); });
    size_t stoppedFrom = 0;
    pump.at(t0 + 1.6, [&] {
        stoppedFrom = system.sent().size();
        composer.StopPerformance();
    });
    composer.StartRecordMode();
    // What STOP sent to end the sounding notes is not part of the take.
    const std::vector<CaptureMidiSystem::Sent> recorded(
        system.sent().begin() + static_cast<long>(recordedFrom),
        system.sent().begin() + static_cast<long>(stoppedFrom));
    std::multiset<std::int32_t> endedAtStop;
    for (size_t i = stoppedFrom; i < system.sent().size(); ++i) {
        const ShortMessage m = *UnpackShortMessage(system.sent()[i].word);
        if (m.kind() == kNoteOff || (m.kind() == kNoteOn && m.data2 == 0)) {
            endedAtStop.insert(AsPlayedFromTheSong(system.sent()[i].word));
        }
    }
    ASSERT_GT(recorded.size(), 50u);
    // The built-in pattern keeps to the key; a style may add a ninth of its own.
    if (!ownStyle) {
        EXPECT_TRUE(AllInMajorKey(recorded, GetParam().key));
    }
    system.clearSent();

    Player player{PlayerServices{control, dialogs, clock, pump, "."}};
    player.Load();
    ASSERT_TRUE(player.LoadSong(path));
    EXPECT_TRUE(dialogs.messages().empty());
    player.PlayClicked();

    const auto& played = system.sent();
    ASSERT_GT(played.size(), recorded.size());
    // The Composer's stop left the accompaniment's last notes on in the take:
    // the Player ends them after the song, and the Composer's STOP had ended
    // each of them too.
    std::multiset<std::int32_t> endedAfterTheSong;
    for (size_t i = recorded.size(); i < played.size(); ++i) {
        EXPECT_EQ(UnpackShortMessage(played[i].word)->data2, 0) << "message " << i;
        EXPECT_EQ(played[i].due, kDueNow) << "message " << i;
        endedAfterTheSong.insert(played[i].word);
    }
    EXPECT_TRUE(std::includes(endedAtStop.begin(), endedAtStop.end(), endedAfterTheSong.begin(),
                              endedAfterTheSong.end()));
    const double playStart = played.front().due - player.events.EventTime[0];
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(played[i].word, AsPlayedFromTheSong(recorded[i].word)) << "message " << i;
        // Song times are the take's clock at the last step or frame, in hundredths.
        EXPECT_NEAR(played[i].due - playStart, recorded[i].at - t0, 0.0151) << "message " << i;
    }
    bool melodyPlayed = false;
    for (const auto& s : played) {
        const ShortMessage m = *UnpackShortMessage(s.word);
        melodyPlayed |= m.channel() == kMelodySongChannel && m.kind() == kNoteOn && m.data2 == 127;
        EXPECT_NE(m.channel(), kMelodyChannel);
    }
    EXPECT_TRUE(melodyPlayed);
    if (!ownStyle) {
        EXPECT_TRUE(AllInMajorKey(played, GetParam().key))
            << "the song holds the notes as they sounded";
    }
}

// D's take holds no C or F natural.
INSTANTIATE_TEST_SUITE_P(Takes, RoundTrip,
                         testing::Values(Recorded{"BuiltIn", false, 0},
                                         Recorded{"OwnStyle", true, 0}, Recorded{"InD", false, 2}),
                         [](const testing::TestParamInfo<Recorded>& p) { return p.param.name; });

}  // namespace
}  // namespace orvane::test
