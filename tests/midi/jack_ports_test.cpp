// Orvane's own ports on a real JACK server (jackd with the dummy backend,
// started by each test) and, where the system has one, on the ALSA sequencer.
#include "midi/jack_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>

#include "midi/alsa_seq_ports.h"
#include "midi/own_ports.h"
#include "platform/clock.h"
#include "tests/support/jack_test.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/stall_retry.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::RunUntil;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class JackPortsTest : public test::JackTest {
  protected:
    std::shared_ptr<OwnPorts> ownPorts() {
        return OwnPorts::Create(settings, MakeSystemOwnPortsOpener(clock));
    }
    // Everything the peer has recorded, after waiting for `count` events.
    std::vector<test::JackPeer::Event> received(size_t count) {
        RunUntil([&] {
            for (auto& e : peer->take()) events.push_back(std::move(e));
            return events.size() >= count;
        });
        return events;
    }

    SteadyClock clock;
    test::MemorySettings settings;
    std::vector<test::JackPeer::Event> events;
};

TEST_F(JackPortsTest, WithoutASequencerTheOwnPortsAreOnJackWhileHeld) {
    if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "an ALSA sequencer is present";
    auto ports = ownPorts();
    auto hold = ports->hold();
    EXPECT_EQ(ports->api(), OwnPortsApi::Jack);
    EXPECT_TRUE(hold->open());
    EXPECT_TRUE(Has(peer->ports(), "Orvane:out"));
    EXPECT_TRUE(Has(peer->ports(), "Orvane:in"));
    EXPECT_TRUE(Has(ports->sources(), "peer:out"));
    EXPECT_FALSE(Has(ports->sources(), "Orvane:out")) << "its own output is no source";
    hold.reset();
    EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:out"); }));
}

// A message lands on the frame of its due time plus the latency, however its
// due times fall against the periods: the distances between the frames the
// peer records are the distances between the due times (at the start of each
// period they would stray by up to a period, 5.3 ms). On a machine busy with
// other work the server's estimate of its cycles' times wanders by tenths of
// a millisecond (the benchmark measures on a quiet one), and a series during
// which that went further is sent again.
TEST_F(JackPortsTest, EachMessageLandsOnTheFrameOfItsDueTime) {
    auto own = JackOwnPorts::Open(clock);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
    EXPECT_NEAR(own->latency(), 256.0 / 48000 + JackOwnPorts::kMarginSeconds, 1e-9);
    constexpr int kCount = 24;
    constexpr double kApart = 0.0107;  // no whole number of periods
    constexpr double kToleranceMs = 1.0;
    std::vector<double> errorsMs;
    for (int attempt = 0; attempt < 3; ++attempt) {
        events.clear();
        const double first = clock.now() + 0.05;
        for (int i = 0; i < kCount; ++i) own->send({0x99, 42, 100, 3}, first + i * kApart);
        const auto got = received(kCount);
        ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
        errorsMs.clear();
        for (int i = 1; i < kCount; ++i) {
            const auto apart = static_cast<std::int32_t>(got[i].frame - got[0].frame);
            errorsMs.push_back(apart * 1000.0 / peer->sampleRate() - i * kApart * 1000.0);
        }
        if (std::all_of(errorsMs.begin(), errorsMs.end(),
                        [](double e) { return std::abs(e) <= kToleranceMs; })) {
            break;
        }
    }
    for (size_t i = 0; i < errorsMs.size(); ++i) {
        EXPECT_LE(std::abs(errorsMs[i]), kToleranceMs) << "message " << i + 1;
    }
}

TEST_F(JackPortsTest, MessagesOfOneMomentKeepTheirOrderAndLateOnesGoAtOnce) {
    auto own = JackOwnPorts::Open(clock);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
    const double due = clock.now() + 0.03;
    own->send({kNoteOn, 60, 100, 3}, due + 0.001);
    own->send({kMidiStart, 0, 0, 1}, due);
    own->send({kMidiClock, 0, 0, 1}, due);
    own->send({0x99, 36, 100, 3}, due);
    own->send({kProgramChange, 81, 0, 2}, clock.now() - 1.0);  // long past its moment
    const auto got = received(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].bytes, (Bytes{kProgramChange, 81}));
    EXPECT_EQ(got[1].bytes, Bytes{kMidiStart});
    EXPECT_EQ(got[2].bytes, Bytes{kMidiClock});
    EXPECT_EQ(got[3].bytes, (Bytes{0x99, 36, 100}));
    EXPECT_EQ(got[4].bytes, (Bytes{kNoteOn, 60, 100}));
    EXPECT_EQ(got[1].frame, got[3].frame);
}

// A port's buffer holds some tens of messages a period: thousands due at
// one moment go out over the following periods, every one, in order.
TEST_F(JackPortsTest, MessagesPastAFullBufferGoInTheNextPeriods) {
    auto own = JackOwnPorts::Open(clock);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
    constexpr int kCount = 3000;
    const auto sent = [](int i) {
        return Bytes{static_cast<std::uint8_t>(kNoteOn | (i % 16)),
                     static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(1 + i / 128)};
    };
    const double due = clock.now() + 0.02;
    for (int i = 0; i < kCount; ++i) {
        const Bytes b = sent(i);
        own->send({b[0], b[1], b[2], 3}, due);
    }
    const auto got = received(kCount);
    ASSERT_EQ(got.size(), size_t(kCount));
    EXPECT_EQ(own->droppedCount(), 0);
    EXPECT_GT(got.back().frame - got.front().frame, 256u) << "not one period's worth";
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[size_t(i)].bytes, sent(i)) << "message " << i;
    }
}

// The frames of the clocks among `events`, from the first after the last
// Start on.
std::vector<std::uint32_t> ClockFrames(const std::vector<test::JackPeer::Event>& events) {
    std::vector<std::uint32_t> frames;
    for (const auto& e : events) {
        if (e.bytes == Bytes{kMidiStart}) frames.clear();
        if (e.bytes == Bytes{kMidiClock}) frames.push_back(e.frame);
    }
    return frames;
}

// A busy machine now and then holds the server up for tens of milliseconds
// (an xrun), and the messages of the periods it missed go out together: a
// series of clocks is sent again then.
constexpr int kAttempts = 5;
bool WithinMs(const std::vector<double>& errorsMs, double toleranceMs) {
    return std::all_of(errorsMs.begin(), errorsMs.end(),
                       [&](double e) { return std::abs(e) <= toleranceMs; });
}

// The clocks of a run come from the process callback, evenly at their
// period, while the sending thread does nothing at all; a Stop ends them
// after the clock of its own moment.
TEST_F(JackPortsTest, AClockRunGoesOnByItselfEvenlyAtItsPeriod) {
    auto own = JackOwnPorts::Open(clock);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
    constexpr double kPeriod = 0.0625 / 3;  // tempo 120
    constexpr int kClocks = 16;
    constexpr double kToleranceMs = 1.0;  // as for other messages: see above
    std::vector<double> errorsMs;
    std::vector<std::uint32_t> frames;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        events.clear();
        const int xruns = peer->xruns();
        const double origin = clock.now() + 0.02;
        own->send({kMidiStart, 0, 0, 1}, origin);
        own->clockRun(origin, kPeriod);
        own->send({kMidiStop, 0, 0, 1}, origin + (kClocks - 1) * kPeriod);
        received(kClocks + 2);
        frames = ClockFrames(events);
        ASSERT_EQ(frames.size(), static_cast<size_t>(kClocks));
        ASSERT_EQ(events.back().bytes, Bytes{kMidiStop});
        EXPECT_EQ(events.back().frame, frames.back()) << "the Stop after the clock of its moment";
        errorsMs.clear();
        for (int i = 1; i < kClocks; ++i) {
            const auto apart = static_cast<std::int32_t>(frames[i] - frames[0]);
            errorsMs.push_back(apart * 1000.0 / peer->sampleRate() - i * kPeriod * 1000.0);
        }
        if (peer->xruns() == xruns && WithinMs(errorsMs, kToleranceMs)) break;
    }
    for (size_t i = 0; i < errorsMs.size(); ++i) {
        EXPECT_LE(std::abs(errorsMs[i]), kToleranceMs) << "clock " << i + 1;
    }
    QThread::msleep(100);
    EXPECT_TRUE(peer->take().empty()) << "no clock after the Stop";
}

// A new Start ends the run before it, whose clocks would otherwise go on
// after it; a run handed over later takes over from its origin.
TEST_F(JackPortsTest, AStartEndsTheRunBeforeItAndANewRunTakesOver) {
    auto own = JackOwnPorts::Open(clock);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
    const double rate = peer->sampleRate();
    std::vector<std::uint32_t> frames;
    std::vector<double> errorsMs;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        events.clear();
        const int xruns = peer->xruns();
        const double first = clock.now() + 0.02;
        own->send({kMidiStart, 0, 0, 1}, first);
        own->clockRun(first, 0.007);
        const double second = first + 0.1;
        own->send({kMidiStart, 0, 0, 1}, second);
        own->clockRun(second, 0.02);
        own->clockRun(second + 0.1, 0.01);  // a faster tempo from the sixth clock on
        own->send({kMidiStop, 0, 0, 1}, second + 0.2);
        RunUntil([&] {
            for (auto& e : peer->take()) events.push_back(std::move(e));
            return !events.empty() && events.back().bytes == Bytes{kMidiStop};
        });
        ASSERT_EQ(events.back().bytes, Bytes{kMidiStop});
        frames = ClockFrames(events);
        ASSERT_EQ(frames.size(), 5u + 11u);  // 0, 20 .. 80 ms, then 100, 110 .. 200 ms
        errorsMs.clear();
        for (size_t i = 1; i < frames.size(); ++i) {
            const double apartMs =
                static_cast<std::int32_t>(frames[i] - frames[i - 1]) * 1000 / rate;
            errorsMs.push_back(apartMs - (i < 6 ? 20.0 : 10.0));
        }
        if (peer->xruns() == xruns && WithinMs(errorsMs, 1.0)) break;
    }
    for (size_t i = 0; i < errorsMs.size(); ++i) {
        EXPECT_LE(std::abs(errorsMs[i]), 1.0) << "clock " << i + 1;
    }
}

// Closing right after the last messages were handed over, as a window does
// that closes during a performance: they are a period and the margin ahead
// of their frames, and leave before the client does. The close waits for
// them 200 ms at most: a try that the server or this process stood still
// meanwhile is made again.
TEST_F(JackPortsTest, ClosingLosesNothingAlreadySent) {
    qint64 closing = 0;
    std::string stalls;
    const bool quiet = test::UntilNotStalled(
        [&] {
            auto own = JackOwnPorts::Open(clock);
            if (!own || !peer->connect(own->outName(), peer->inName())) return test::Stall{};
            const int xruns = peer->xruns();
            test::StallWatch watch;
            const double now = clock.now();
            for (int note = 60; note < 64; ++note) {
                own->send({kNoteOn, static_cast<std::uint8_t>(note), 100, 3}, now + 0.005);
                own->send({kNoteOff, static_cast<std::uint8_t>(note), 0, 3},
                          now + 0.005 + (note - 59) * 0.003);
            }
            own->send({kMidiStop, 0, 0, 1}, now + 0.02);
            QElapsedTimer timer;
            timer.start();
            own.reset();
            closing = timer.elapsed();
            events.clear();
            if (received(9).size() == 9) return test::Stall{};
            if (peer->xruns() != xruns) return test::Stall{true, "the server reported an xrun"};
            return watch.stall();
        },
        stalls);
    if (!quiet) GTEST_SKIP() << stalls;
    EXPECT_LT(closing, 500) << "closing stays prompt";
    ASSERT_EQ(events.size(), 9u);
    int offs = 0;
    for (const auto& e : events) offs += e.bytes.size() == 3 && e.bytes[0] == kNoteOff;
    EXPECT_EQ(offs, 4);
    EXPECT_EQ(events.back().bytes, Bytes{kMidiStop});
}

// A clock whose k-th reading after arm() is 5 ms stale, as when the thread
// that read it was held up right after.
class StaleReadClock final : public Clock {
  public:
    double now() const override {
        const double t = steady_.now();
        return --readsUntilStale_ == 0 ? t - 0.005 : t;
    }
    void arm(int k) { readsUntilStale_ = k; }

  private:
    SteadyClock steady_;
    mutable int readsUntilStale_ = 0;
};

// Two messages of one moment leave on one frame even when the sending thread
// is held up between its readings of the program's clock and of JACK's.
TEST_F(JackPortsTest, AMomentKeepsItsFrameWhenAClockReadingIsStale) {
    for (const bool inFirst : {true, false}) {
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(testing::Message() << "reading " << k << " of the "
                                            << (inFirst ? "first" : "second") << " send");
            StaleReadClock stale;
            auto own = JackOwnPorts::Open(stale);
            ASSERT_NE(own, nullptr);
            ASSERT_TRUE(peer->connect(own->outName(), peer->inName()));
            events.clear();
            const double due = stale.now() + 0.05;
            if (inFirst) stale.arm(k);
            own->send({kNoteOn, 60, 100, 3}, due);
            if (!inFirst) stale.arm(k);
            own->send({kNoteOn, 64, 100, 3}, due);
            const auto got = received(2);
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].frame, got[1].frame);
        }
    }
}

// What another program plays into "in" reaches the GUI thread through the
// event loop; the saved input port is connected when the ports open.
TEST_F(JackPortsTest, TheSavedInputPlaysIntoTheOwnInput) {
    settings.writeSetting("Orvane", "MIDI", "INPUT", peer->outName());
    auto ports = ownPorts();
    std::vector<std::int32_t> words;
    const auto hold = ports->hold([&](std::int32_t word) { words.push_back(word); });
    peer->send({kNoteOn, 50, 100});
    peer->send({kMidiClock});  // not a channel message
    peer->send({kNoteOff, 50, 0});
    ASSERT_TRUE(RunUntil([&] { return words.size() >= 2; }));
    EXPECT_EQ(words, (std::vector<std::int32_t>{test::on(0, 50, 100), test::off(0, 50)}));
}

TEST_F(JackPortsTest, AHandlerThatClosesThePortsIsSafe) {
    auto ports = ownPorts();
    std::unique_ptr<OwnPorts::Hold> hold;
    int calls = 0;
    hold = ports->hold([&](std::int32_t) {
        ++calls;
        hold.reset();  // the last hold: the client goes, inside its own wake
    });
    ASSERT_TRUE(peer->connect(peer->outName(), "Orvane:in"));
    peer->send({kNoteOn, 60, 1});
    peer->send({kNoteOn, 62, 1});
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // The server takes the ports away in its own time, as with any change of the graph.
    EXPECT_TRUE(RunUntil([&] { return !Has(peer->ports(), "Orvane:in"); }));
}

// The server goes away under a client: nothing blocks, sends are dropped,
// and the ports come back with a new server at the next hold.
TEST_F(JackPortsTest, AServerThatGoesAwayStopsNothing) {
    auto ports = ownPorts();
    auto hold = ports->hold();
    ASSERT_TRUE(hold->open());
    peer.reset();
    server->stop();
    ASSERT_TRUE(RunUntil([&] { return !hold->open(); })) << "the shutdown is noticed";
    QElapsedTimer timer;
    timer.start();
    hold->send({kNoteOn, 60, 100, 3}, kDueNow);
    EXPECT_FALSE(ports->hold()->open()) << "no server to open on";
    hold.reset();
    EXPECT_LT(timer.elapsed(), 1000);

    std::string why;
    server = test::JackServer::Start(why);
    ASSERT_NE(server, nullptr) << why;
    EXPECT_TRUE(ports->hold()->open());
}

TEST(JackPorts, WithNoServerThereAreNoPortsAndNoWait) {
    test::JackServer::UseNoServer();
    SteadyClock clock;
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "MIDI", "OWNPORTS", "jack");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(JackOwnPorts::Open(clock), nullptr);
    auto ports = OwnPorts::Create(settings, MakeSystemOwnPortsOpener(clock));
    EXPECT_FALSE(ports->hold()->open());
    EXPECT_FALSE(ports->available());
    EXPECT_LT(timer.elapsed(), 1000);
}

// The ALSA sequencer's ports: tried where the system has a sequencer.
TEST(AlsaSeqPorts, TimedMessagesReachASubscriber) {
    SteadyClock clock;
    auto own = AlsaSeqOwnPorts::Open(clock);
    if (::access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(own, nullptr);
        GTEST_SKIP() << "no ALSA sequencer here";
    }
    ASSERT_NE(own, nullptr);
    // A second client of this process: its output is a source for "in", and
    // what it plays arrives there.
    auto other = AlsaSeqOwnPorts::Open(clock);
    ASSERT_NE(other, nullptr);
    const auto sources = own->sources();
    const auto found = std::find_if(sources.begin(), sources.end(), [](const std::string& s) {
        return s.rfind("Orvane:out", 0) == 0;
    });
    ASSERT_NE(found, sources.end());
    ASSERT_TRUE(own->connectSource(*found));
    std::vector<std::int32_t> words;
    own->onInput = [&](std::int32_t w) { words.push_back(w); };
    other->send({kNoteOn, 64, 90, 3}, clock.now() + 0.02);
    ASSERT_TRUE(RunUntil([&] { return !words.empty(); }));
    EXPECT_EQ(words.front(), test::on(0, 64, 90));
}

}  // namespace
}  // namespace orvane
