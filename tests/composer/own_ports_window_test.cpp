// The Composer window in the studio: the real window and MIDI system on a
// private JACK server (jackd with the dummy backend), with another JACK
// client recording Orvane:out and playing into Orvane:in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>

#include "composer/ui/frm_main.h"
#include "dialogs/app_services.h"
#include "midi/short_message.h"
#include "platform/qt_event_pump.h"
#include "player/ui/frm_player.h"
#include "sound/default_midi_system.h"
#include "tests/composer/composer_window.h"
#include "tests/support/jack_test.h"
#include "tests/support/memory_settings.h"
#include "tests/support/stall_retry.h"

namespace orvane {
namespace {

using Event = test::JackPeer::Event;

void Key(QWidget* w, int qtKey) {
    QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether Orvane's ports leave the server in the time a graph change may take.
bool OwnPortsLeave(const test::JackPeer& peer) {
    QElapsedTimer timer;
    timer.start();
    while (Has(peer.ports(), "Orvane:out") &&
           timer.elapsed() < test::JackServer::kGraphChangeWaitMs)
        Wait(10);
    return !Has(peer.ports(), "Orvane:out");
}

bool IsNoteOn(const Event& e, int channel) {
    return e.bytes.size() == 3 && e.bytes[0] == kNoteOn + channel && e.bytes[2] > 0;
}

class ComposerInTheStudioTest : public test::JackTest {
  protected:
    test::MemorySettings settings;
    SteadyClock clock;
    QtEventPump pump;
    DefaultMidiSystem system{settings, clock};
    modMidiControl control{system, settings};
    AppServices app{settings, control, clock, pump};
};

// With the own port alone chosen, a recorded performance: Start, clocks and
// the accompaniment leave on Orvane:out and the built-in synthesizer stays
// silent; D-F-A and note 72 played into Orvane:in choose the chord and play
// the melody, which the take records.
TEST_F(ComposerInTheStudioTest, AKeyboardPlaysItAndAnotherProgramRecordsItAndFollowsItsClock) {
    settings.writeSetting("Orvane", "MIDI", "OWNPORTONLY", "1");
    QPointer<frmMain> w = test::OpenComposerWindow(app);
    ASSERT_TRUE(Has(peer->ports(), "Orvane:out"));
    ASSERT_TRUE(Has(peer->ports(), "Orvane:in"));
    ASSERT_TRUE(control.MidiIsOpen());
    ASSERT_TRUE(peer->connect("Orvane:out", peer->inName()));
    ASSERT_TRUE(peer->connect(peer->outName(), "Orvane:in"));

    std::vector<std::string> take;
    QTimer::singleShot(700, [&] {
        for (std::uint8_t note : {50, 53, 57}) peer->send({kNoteOn, note, 80});
        peer->send({kNoteOn, 72, 100});
    });
    QTimer::singleShot(1000, [&] { peer->send({kNoteOff, 72, 0}); });
    QTimer::singleShot(2600, [&] {
        take = w->composer().take.lines();
        // The save dialog that the stop brings up is cancelled.
        QTimer::singleShot(100, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        Key(w, Qt::Key_F3);
    });
    const int xruns = peer->xruns();
    Key(w, Qt::Key_F2);  // runs the performance until the stop
    Wait(200);
    std::vector<Event> got = peer->take();
    EXPECT_FALSE(system.builtinSynth().audioRunning()) << "nothing sounds but Orvane:out";

    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().bytes, std::vector<std::uint8_t>{kMidiStart}) << "Start before any note";
    auto isStop = [](const Event& e) { return e.bytes == std::vector<std::uint8_t>{kMidiStop}; };
    const auto stopAt = std::find_if(got.begin(), got.end(), isStop);
    ASSERT_NE(stopAt, got.end());
    EXPECT_TRUE(std::none_of(stopAt, got.end(), [](const Event& e) { return IsNoteOn(e, 9); }))
        << "Stop after the last note";
    // The clocks' spacing, from the first to the last: the Stop itself
    // comes when the key is handled, which a busy machine delays.
    std::vector<std::uint32_t> clockFrames;
    for (auto e = got.begin(); e != stopAt; ++e) {
        if (e->bytes == std::vector<std::uint8_t>{kMidiClock}) clockFrames.push_back(e->frame);
    }
    ASSERT_GE(clockFrames.size(), 48u);
    // An xrun (a machine busy elsewhere) moves the frames after it.
    const double seconds = (clockFrames.back() - clockFrames.front()) / 48000.0;
    if (peer->xruns() == xruns) {
        EXPECT_NEAR(static_cast<double>(clockFrames.size() - 1) / seconds, 48.0, 1.0);
    }

    // The melody note from the keyboard, at its velocity, and the bass on D
    // from a step after the chord keys on (C before them).
    const auto melody = std::find_if(
        got.begin(), got.end(), [](const Event& e) { return IsNoteOn(e, 0) && e.bytes[1] == 72; });
    ASSERT_NE(melody, got.end());
    EXPECT_EQ(melody->bytes[2], 100);
    int bassBefore = 0, bassAfter = 0;
    for (const Event& e : got) {
        if (!IsNoteOn(e, 6)) continue;
        const auto since = static_cast<std::int32_t>(e.frame - melody->frame);
        if (since < 0) {
            EXPECT_EQ(e.bytes[1], 36);
            ++bassBefore;
        } else if (since > 3000) {  // a step at tempo 120
            EXPECT_EQ(e.bytes[1], 38);
            ++bassAfter;
        }
    }
    EXPECT_GT(bassBefore, 0);
    EXPECT_GT(bassAfter, 0);
    EXPECT_TRUE(std::any_of(take.begin(), take.end(), [](const std::string& line) {
        return line.find("\tON\t1\t81\t72\t100") != std::string::npos;
    })) << "the keyboard's melody is in the take";

    w->close();
    EXPECT_TRUE(OwnPortsLeave(*peer)) << "gone with the window";
}

// The notes left sounding at the end of what the peer got, by channel and
// key, and how many were struck.
std::map<std::pair<int, int>, bool> Sounding(const std::vector<Event>& got, int& notes) {
    std::map<std::pair<int, int>, bool> sounding;
    notes = 0;
    for (const Event& e : got) {
        if (e.bytes.size() != 3) continue;
        const int kind = e.bytes[0] & 0xF0, channel = e.bytes[0] & 0x0F;
        if (kind == kNoteOn) sounding[{channel, e.bytes[1]}] = e.bytes[2] > 0;
        if (kind == kNoteOff) sounding[{channel, e.bytes[1]}] = false;
        notes += kind == kNoteOn && e.bytes[2] > 0;
    }
    std::erase_if(sounding, [](const auto& entry) { return !entry.second; });
    return sounding;
}

// Closing the window in the middle of a performance: the last note offs and
// the clock's Stop are handed over on the very stack that releases the
// ports, and still reach the recorder, so nothing is left sounding there.
// The close waits for them 200 ms at most: a try that lost some while the
// server or this process stood still is made again.
TEST_F(ComposerInTheStudioTest, ClosingWhilePlayingLeavesNothingSoundingElsewhere) {
    settings.writeSetting("Orvane", "MIDI", "OWNPORTONLY", "1");
    bool connected = false, left = false;
    std::vector<Event> got;
    std::string stalls;
    const bool quiet = test::UntilNotStalled(
        [&] {
            QPointer<frmMain> w = test::OpenComposerWindow(app);
            connected = peer->connect("Orvane:out", peer->inName());
            peer->take();
            const int xruns = peer->xruns();
            test::StallWatch watch;
            QTimer::singleShot(300, [&] { w->composer().MouseDown(kLeftButton, 200, 150); });
            QTimer::singleShot(1000, [&] { w->close(); });
            Key(w, Qt::Key_F1);  // runs the performance until the close
            left = OwnPortsLeave(*peer);
            got = peer->take();
            int notes = 0;
            if (Sounding(got, notes).empty() && !got.empty() &&
                got.back().bytes == std::vector<std::uint8_t>{kMidiStop})
                return test::Stall{};
            if (peer->xruns() != xruns) return test::Stall{true, "the server reported an xrun"};
            return watch.stall();
        },
        stalls);
    if (!quiet) GTEST_SKIP() << stalls;
    ASSERT_TRUE(connected);
    EXPECT_TRUE(left);
    int notes = 0;
    for (const auto& [key, on] : Sounding(got, notes)) {
        EXPECT_FALSE(on) << "channel " << key.first << " note " << key.second;
    }
    EXPECT_GE(notes, 3) << "the bass, struck again, and the held melody";
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().bytes, std::vector<std::uint8_t>{kMidiStop}) << "the Stop last";
}

// The Player keeps the ports from its window's opening to its close, so that
// connections made to them last from one playback to the next.
TEST_F(ComposerInTheStudioTest, ThePlayerHasThePortsWhileItsWindowIsOpen) {
    settings.writeSetting("Orvane", "MIDI", "OWNPORTONLY", "1");  // no sound card here
    QPointer<frmPlayer> player = new frmPlayer(app);
    player->setAttribute(Qt::WA_DeleteOnClose);
    player->show();
    EXPECT_TRUE(Has(peer->ports(), "Orvane:out"));
    EXPECT_TRUE(Has(peer->ports(), "Orvane:in"));
    player->close();
    EXPECT_TRUE(OwnPortsLeave(*peer));
}

// No JACK server and no sequencer: the Composer opens and plays through the
// built-in synthesizer as before, and nobody is told.
TEST(ComposerWithoutAServer, OpensAndPlaysAsBefore) {
    test::JackServer::UseNoServer();
    test::MemorySettings settings;
    QTemporaryDir dir;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", (dir.path() + "/out.wav").toStdString());
    SteadyClock clock;
    QtEventPump pump;
    DefaultMidiSystem system{settings, clock};
    modMidiControl control{system, settings};
    AppServices app{settings, control, clock, pump};
    QPointer<frmMain> w = test::OpenComposerWindow(app);
    EXPECT_TRUE(control.MidiIsOpen());
    EXPECT_FALSE(system.ownPorts()->api());
    QTimer::singleShot(300, [&] { Key(w, Qt::Key_F3); });
    Key(w, Qt::Key_F1);
    EXPECT_GT(w->composer().Step, 0) << "steps were played";
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
    w->close();
}

}  // namespace
}  // namespace orvane
