#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "midi/short_message.h"
#include "platform/clock.h"
#include "platform/settings_store.h"

namespace orvane {

enum class OwnPortsApi { Alsa, Jack };

// A client of one MIDI API that holds Orvane's own ports: `out`, which other
// programs record from, and `in`, which they play into. Made, used and
// destroyed on the GUI thread; whatever runs on the API's own threads never
// waits for it, nor it for them.
class OwnPortsClient {
  public:
    virtual ~OwnPortsClient() = default;
    // False once the server has gone away: the client then sends nothing.
    virtual bool alive() const = 0;
    // Places a channel message, or a one-byte system real-time message, on
    // `out` at `due` (a Clock reading, or kDueNow) plus the client's fixed
    // latency; a message handed over later than that goes out at once.
    virtual void send(const ShortMessage& message, double due) = 0;
    // MIDI clock on `out`, kept by the client itself so that it goes on
    // through any hold-up of the sender: from `origin` (a Clock reading) plus
    // the latency, one clock every `period` seconds, until a later run takes
    // over from its own origin or a Start or Stop sent on `out` ends it
    // (ClockRunner). A clock falling on the moment of a Start or Stop goes
    // before it.
    virtual void clockRun(double origin, double period) = 0;
    // Other programs' MIDI outputs that can be connected to `in`, by name.
    virtual std::vector<std::string> sources() = 0;
    // Connects the named output to `in`; false when there is no such port.
    virtual bool connectSource(const std::string& name) = 0;

    // Called from the event loop with each channel message that arrives at
    // `in`, packed into a word as the program packs what it sends. What it
    // calls may destroy the client.
    std::function<void(std::int32_t word)> onInput;
};

// Opens clients of the real APIs, or stand-ins in tests.
class OwnPortsOpener {
  public:
    virtual ~OwnPortsOpener() = default;
    // nullptr when the API is not there: no ALSA sequencer, no JACK server
    // running. Never starts a server and never waits for one.
    virtual std::unique_ptr<OwnPortsClient> open(OwnPortsApi api) = 0;
};

// The ALSA sequencer and JACK, placing messages by `clock`.
std::unique_ptr<OwnPortsOpener> MakeSystemOwnPortsOpener(const Clock& clock);

// Orvane's own ports, there while anything holds them: the windows that send
// MIDI, and every output that the program's MIDI system opens, which sends
// each message to its device and to `out` alike. The API is the one that
// "OWNPORTS" chooses; by itself the ALSA sequencer where the system has one,
// otherwise JACK when a server runs, otherwise none, without a word.
class OwnPorts : public std::enable_shared_from_this<OwnPorts> {
  public:
    class Hold;
    using InputHandler = std::function<void(std::int32_t word)>;

    static std::shared_ptr<OwnPorts> Create(const SettingsStore& settings,
                                            std::unique_ptr<OwnPortsOpener> opener);
    OwnPorts(const OwnPorts&) = delete;
    OwnPorts& operator=(const OwnPorts&) = delete;

    // Keeps the ports while the hold lives. Taken while no client is alive
    // (none yet, or its server has gone), it opens one and connects the input
    // port named by "INPUT" to `in`. `onInput` gets what arrives at `in`.
    std::unique_ptr<Hold> hold(InputHandler onInput = {});
    // Whether the ports can be had now; opens them for a moment when nothing
    // holds them.
    bool available();
    // Other programs' MIDI outputs that can play into `in`, by name.
    std::vector<std::string> sources();
    // The API of the client that is open, if any.
    std::optional<OwnPortsApi> api() const { return client_ ? std::optional(api_) : std::nullopt; }

  private:
    OwnPorts(const SettingsStore& settings, std::unique_ptr<OwnPortsOpener> opener);
    void ensureClient();
    std::unique_ptr<OwnPortsClient> openChosen(OwnPortsApi& api);
    void release(Hold* hold);
    void dispatch(std::int32_t word);
    void send(const ShortMessage& message, double due) const;
    void clockRun(double origin, double period) const;

    const SettingsStore& settings_;
    std::unique_ptr<OwnPortsOpener> opener_;
    std::unique_ptr<OwnPortsClient> client_;
    OwnPortsApi api_ = OwnPortsApi::Jack;
    std::vector<Hold*> holds_;
};

class OwnPorts::Hold {
  public:
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Whether the own ports are there to send to.
    bool open() const;
    void send(const ShortMessage& message, double due) const { ports_->send(message, due); }
    // MIDI clock, start or stop, on `out` alone.
    void sendRealtime(std::uint8_t status, double due) const {
        ports_->send(ShortMessage{status, 0, 0, 1}, due);
    }
    // MIDI clock on `out` alone (OwnPortsClient::clockRun).
    void clockRun(double origin, double period) const { ports_->clockRun(origin, period); }

  private:
    friend class OwnPorts;
    Hold(std::shared_ptr<OwnPorts> ports, InputHandler onInput)
        : ports_(std::move(ports)), onInput_(std::move(onInput)) {}
    std::shared_ptr<OwnPorts> ports_;
    InputHandler onInput_;
};

// A hold on the system's own ports; nullptr where it has none.
std::unique_ptr<OwnPorts::Hold> HoldOwnPorts(MidiSystem& system,
                                             OwnPorts::InputHandler onInput = {});

// An output that sends every message to `device` and to Orvane's own output
// port alike; with no device, to the own port alone. Takes `own` along.
std::unique_ptr<MidiOutput> WithOwnPort(std::unique_ptr<MidiOutput> device,
                                        std::unique_ptr<OwnPorts::Hold> own);

}  // namespace orvane
