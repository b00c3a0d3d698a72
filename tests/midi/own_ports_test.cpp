// Orvane's own ports as the program's MIDI system keeps them, on stand-in
// clients: which API they open on, how long they stay, what they send and
// where what arrives goes.
#include "midi/own_ports.h"

#include <gtest/gtest.h>

#include <map>

#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/opened_output.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

struct Placed {
    std::vector<std::uint8_t> bytes;
    double due;
};

// What the stand-in APIs have done, shared by the opener and its clients.
struct World {
    // By default only JACK is present, so an unset choice tries ALSA, fails there, and opens on
    // JACK.
    std::map<OwnPortsApi, bool> there{{OwnPortsApi::Alsa, false}, {OwnPortsApi::Jack, true}};
    // Every API asked for, in order, including those that gave no client.
    std::vector<OwnPortsApi> tried;
    int opened = 0;
    int closed = 0;
    std::vector<Placed> placed;
    std::vector<std::string> connected;
    std::vector<std::string> sources{"keys:out", "drums:out"};
    // The newest client still alive, so a test can feed it input or mark its server gone; a client
    // clears it only when it is that client.
    class FakeClient* last = nullptr;
};

class FakeClient final : public OwnPortsClient {
  public:
    explicit FakeClient(World& world) : world_(world) {
        ++world_.opened;
        world_.last = this;
    }
    ~FakeClient() override {
        ++world_.closed;
        if (world_.last == this) world_.last = nullptr;
    }
    bool alive() const override { return alive_; }
    // The bytes are cut to `m.size`, so a two-byte program change is recorded as two bytes.
    void send(const ShortMessage& m, double due) override {
        std::vector<std::uint8_t> bytes{m.status, m.data1, m.data2};
        bytes.resize(static_cast<size_t>(m.size));
        world_.placed.push_back({bytes, due});
    }
    // Clock runs are ignored: no test here looks at them.
    void clockRun(double, double) override {}
    std::vector<std::string> sources() override { return world_.sources; }
    bool connectSource(const std::string& name) override {
        world_.connected.push_back(name);
        return true;
    }
    // As the real clients do: the handler is taken out first, since what it
    // sets off may destroy the client.
    void arrive(std::int32_t word) {
        const auto deliver = onInput;
        deliver(word);
    }
    bool alive_ = true;

  private:
    World& world_;
};

class FakeOpener final : public OwnPortsOpener {
  public:
    explicit FakeOpener(World& world) : world_(world) {}
    // The API is recorded before it is checked, so failed attempts show in `tried`; when the world
    // lacks the API, no client is made and nothing counts as opened.
    std::unique_ptr<OwnPortsClient> open(OwnPortsApi api) override {
        world_.tried.push_back(api);
        if (!world_.there[api]) return nullptr;
        return std::make_unique<FakeClient>(world_);
    }

  private:
    World& world_;
};

class OwnPortsTest : public testing::Test {
  protected:
    std::shared_ptr<OwnPorts> make() {
        return OwnPorts::Create(settings, std::make_unique<FakeOpener>(world));
    }
    World world;
    test::MemorySettings settings;
};

// `tried` is the expected order of attempts; an empty `opened` means no client at all.
struct Choice {
    const char* setting;  // nullptr: unset
    bool alsa, jack;      // which APIs the system has
    std::vector<OwnPortsApi> tried;
    std::optional<OwnPortsApi> opened;
};
void PrintTo(const Choice& c, std::ostream* os) {
    *os << "OWNPORTS=" << (c.setting ? c.setting : "(unset)") << " alsa " << c.alsa << " jack "
        << c.jack;
}

class OwnPortsChoiceTest : public OwnPortsTest, public testing::WithParamInterface<Choice> {};

TEST_P(OwnPortsChoiceTest, OpensOnTheChosenApiOrNone) {
    const Choice& c = GetParam();
    if (c.setting) settings.writeSetting("Orvane", "MIDI", "OWNPORTS", c.setting);
    world.there = {{OwnPortsApi::Alsa, c.alsa}, {OwnPortsApi::Jack, c.jack}};
    auto ports = make();
    const auto hold = ports->hold();
    EXPECT_EQ(world.tried, c.tried);
    EXPECT_EQ(ports->api(), c.opened);
    EXPECT_EQ(hold->open(), c.opened.has_value());
    hold->send({kNoteOn, 60, 100, 3}, 1.0);  // nowhere to go without a client: dropped
}

using A = OwnPortsApi;
// The setting's value is matched without regard to case ("JACK"); a named API is the only one
// tried, with no fallback; "none" tries nothing; an unknown value such as "pulse" behaves as
// unset.
INSTANTIATE_TEST_SUITE_P(
    Settings, OwnPortsChoiceTest,
    testing::Values(Choice{nullptr, true, true, {A::Alsa}, A::Alsa},
                    Choice{nullptr, false, true, {A::Alsa, A::Jack}, A::Jack},
                    Choice{nullptr, false, false, {A::Alsa, A::Jack}, std::nullopt},
                    Choice{"jack", true, true, {A::Jack}, A::Jack},
                    Choice{"JACK", true, false, {A::Jack}, std::nullopt},
                    Choice{"alsa", false, true, {A::Alsa}, std::nullopt},
                    Choice{"none", true, true, {}, std::nullopt},
                    Choice{"pulse", false, true, {A::Alsa, A::Jack}, A::Jack}));

// Holds count up to one shared client; only the last release closes it and clears api(), and the
// next hold opens a fresh client.
TEST_F(OwnPortsTest, ThePortsLastFromTheFirstHoldToTheLastRelease) {
    auto ports = make();
    auto window = ports->hold();
    auto output = ports->hold();
    EXPECT_EQ(world.opened, 1) << "holds share one client";
    window.reset();
    EXPECT_EQ(world.closed, 0);
    output.reset();
    EXPECT_EQ(world.closed, 1);
    EXPECT_FALSE(ports->api());
    const auto again = ports->hold();
    EXPECT_EQ(world.opened, 2);
}

// A dead client is not reopened on its own: the first new hold tries and fails while JACK is away,
// the next one succeeds. The older hold then reports open too, because holds reach whatever client
// the ports currently have.
TEST_F(OwnPortsTest, AClientWhoseServerWentIsReplacedAtTheNextHold) {
    auto ports = make();
    const auto window = ports->hold();
    world.last->alive_ = false;
    EXPECT_FALSE(window->open());
    world.there[OwnPortsApi::Jack] = false;  // the server is not back yet
    EXPECT_FALSE(ports->hold()->open());
    world.there[OwnPortsApi::Jack] = true;
    const auto output = ports->hold();
    EXPECT_TRUE(output->open());
    EXPECT_TRUE(window->open()) << "the window's hold reaches the new client as well";
    // Two, not three: the attempt while JACK was away made no client.
    EXPECT_EQ(world.opened, 2);
}

// The saved INPUT is connected at each opening of a client, so two hold-and-release cycles connect
// it twice.
TEST_F(OwnPortsTest, TheSavedInputIsConnectedWheneverTheClientOpens) {
    settings.writeSetting("Orvane", "MIDI", "INPUT", "keys:out");
    auto ports = make();
    ports->hold().reset();
    ports->hold().reset();
    EXPECT_EQ(world.connected, (std::vector<std::string>{"keys:out", "keys:out"}));
}

// The hold without a handler is skipped, and both handlers receive the same word.
TEST_F(OwnPortsTest, WhatArrivesGoesToEveryHoldThatListens) {
    auto ports = make();
    std::vector<std::int32_t> first, second;
    auto a = ports->hold([&](std::int32_t w) { first.push_back(w); });
    auto quiet = ports->hold();
    auto b = ports->hold([&](std::int32_t w) { second.push_back(w); });
    world.last->arrive(test::on(0, 50, 90));
    EXPECT_EQ(first, std::vector<std::int32_t>{test::on(0, 50, 90)});
    EXPECT_EQ(second, first);
}

// The first handler releases both holds, which closes the client while it is still inside
// arrive(); the second handler is never called.
TEST_F(OwnPortsTest, AHandlerMayReleaseEveryHoldAndCloseTheClient) {
    auto ports = make();
    std::unique_ptr<OwnPorts::Hold> a, b;
    int calls = 0;
    a = ports->hold([&](std::int32_t) {
        ++calls;
        a.reset();
        b.reset();
    });
    b = ports->hold([&](std::int32_t) { ++calls; });
    world.last->arrive(test::on(0, 60, 1));
    EXPECT_EQ(calls, 1) << "a released hold gets nothing more";
    EXPECT_EQ(world.closed, 1);
}

// Asking for availability or sources opens a client and closes it again, and with no API present
// the answers are false and an empty list.
TEST_F(OwnPortsTest, AvailabilityAndSourcesNeedNoHold) {
    auto ports = make();
    EXPECT_TRUE(ports->available());
    EXPECT_EQ(ports->sources(), world.sources);
    EXPECT_EQ(world.opened, world.closed) << "a look opens the ports for a moment only";
    world.there[OwnPortsApi::Jack] = false;
    EXPECT_FALSE(ports->available());
    EXPECT_TRUE(ports->sources().empty());
}

// --- The program's MIDI system --------------------------------------------------

class RecordingOutput final : public MidiOutput {
  public:
    explicit RecordingOutput(std::vector<std::pair<std::int32_t, double>>& sent) : sent_(sent) {}
    // As every output does, it drops what is no channel message.
    void send(std::int32_t word, double due) override {
        if (UnpackShortMessage(word)) sent_.emplace_back(word, due);
    }

  private:
    std::vector<std::pair<std::int32_t, double>>& sent_;
};

// A single system port whose every open succeeds; it counts the opens and records into `sent`.
class OnePort final : public SystemPorts {
  public:
    std::vector<std::string> portNames() override { return {"Synth:0"}; }
    Result<std::unique_ptr<MidiOutput>> open(int) override {
        ++opens;
        return std::unique_ptr<MidiOutput>(std::make_unique<RecordingOutput>(sent));
    }
    std::vector<std::pair<std::int32_t, double>> sent;
    int opens = 0;
};

class SystemWithOwnPortsTest : public OwnPortsTest {
  protected:
    // The raw pointer is taken before ownership moves into the system and stays valid as long as
    // `system` lives.
    SystemWithOwnPortsTest() {
        auto p = std::make_unique<OnePort>();
        port = p.get();
        system = std::make_unique<DefaultMidiSystem>(settings, clock, std::move(p),
                                                     std::make_unique<FakeOpener>(world));
    }
    test::VirtualClock clock;
    OnePort* port;
    std::unique_ptr<DefaultMidiSystem> system;
};

// Device 1 is OnePort's port, device 0 being the built-in synthesizer. The own port gets each word
// the device gets, as bytes: 0x99, 42, 100 for the note, and 0xC3, 81 for the two-byte program
// change on channel 3.
TEST_F(SystemWithOwnPortsTest, EveryMessageToTheDeviceGoesToTheOwnPortAsWell) {
    ASSERT_NE(system->ownPorts(), nullptr);
    auto out = test::Opened(system->open(1));
    ASSERT_NE(out, nullptr);
    out->send(test::on(9, 42, 100), 1000.5);
    out->send(PackShortMessage(kProgramChange, 3, 81, 0), kDueNow);
    out->send(kMidiClock, 1000.6);  // not a channel message: the own port gets none either
    const std::vector<std::pair<std::int32_t, double>> toDevice{
        {test::on(9, 42, 100), 1000.5}, {PackShortMessage(kProgramChange, 3, 81, 0), kDueNow}};
    EXPECT_EQ(port->sent, toDevice);
    ASSERT_EQ(world.placed.size(), 2u);
    EXPECT_EQ(world.placed[0].bytes, (std::vector<std::uint8_t>{0x99, 42, 100}));
    EXPECT_EQ(world.placed[0].due, 1000.5);
    EXPECT_EQ(world.placed[1].bytes, (std::vector<std::uint8_t>{0xC3, 81}));
    out.reset();
    // The output held the own ports, so releasing it closes the one client.
    EXPECT_EQ(world.closed, 1) << "the output held the ports, nothing else did";
}

// With JACK absent no own ports open, yet the device opens and still receives messages.
TEST_F(SystemWithOwnPortsTest, WithoutOwnPortsTheDeviceStillOpens) {
    world.there[OwnPortsApi::Jack] = false;
    auto out = test::Opened(system->open(1));
    ASSERT_NE(out, nullptr);
    out->send(test::on(0, 60, 127), kDueNow);
    EXPECT_EQ(port->sent.size(), 1u);
}

// With OWNPORTONLY set, the saved device is never opened and the built-in synthesizer's audio does
// not start; the message goes to the own port alone.
TEST_F(SystemWithOwnPortsTest, TheOwnPortAloneOpensNoDevice) {
    settings.writeSetting("Orvane", "MIDI", "OWNPORTONLY", "1");
    settings.writeSetting("Orvane", "MIDI", "DEVICEID", "1");
    auto out = test::Opened(system->open(1));
    ASSERT_NE(out, nullptr);
    out->send(test::on(0, 72, 90), 1000.0);
    EXPECT_EQ(port->opens, 0);
    EXPECT_FALSE(system->builtinSynth().audioRunning());
    EXPECT_EQ(world.placed.size(), 1u);

    // Without own ports there is nothing to open.
    out.reset();
    world.there[OwnPortsApi::Jack] = false;
    // Once the own ports cannot open, every device number fails with the same fixed message.
    for (int device : {1, -1}) {
        EXPECT_EQ(system->open(device).message(), "Orvane自身のMIDIポートを開けません") << device;
    }
}

}  // namespace
}  // namespace orvane
