/*
 * Chooses and opens the client that holds Orvane's own ports and shares it among holds. Each Hold
 * keeps a shared_ptr to OwnPorts and is listed in holds_. The first hold, or one taken after the
 * server went away, opens a client through openChosen, and the last hold's destruction closes it.
 * Input from the client reaches each live hold's handler through dispatch, and TeeOutput copies
 * each message sent to a device onto the own out port.
 */
#include "midi/own_ports.h"

#include <algorithm>

#include "midi/alsa_seq_ports.h"
#include "midi/jack_ports.h"
#include "settings/settings_values.h"

namespace orvane {
namespace {

class SystemOpener final : public OwnPortsOpener {
  public:
    explicit SystemOpener(const Clock& clock) : clock_(clock) {}
    // Any API other than Alsa is opened as JACK.
    std::unique_ptr<OwnPortsClient> open(OwnPortsApi api) override {
        if (api == OwnPortsApi::Alsa) return AlsaSeqOwnPorts::Open(clock_);
        return JackOwnPorts::Open(clock_);
    }

  private:
    const Clock& clock_;
};

class TeeOutput final : public MidiOutput {
  public:
    TeeOutput(std::unique_ptr<MidiOutput> device, std::unique_ptr<OwnPorts::Hold> own)
        : device_(std::move(device)), own_(std::move(own)) {}
    void send(std::int32_t word, double due) override {
        if (device_) device_->send(word, due);
        // The device gets the word as it is; the own port gets it only when UnpackShortMessage
        // turns it into a ShortMessage.
        if (const auto m = UnpackShortMessage(word)) own_->send(*m, due);
    }

  private:
    std::unique_ptr<MidiOutput> device_;
    std::unique_ptr<OwnPorts::Hold> own_;
};

}  // namespace

std::unique_ptr<OwnPortsOpener> MakeSystemOwnPortsOpener(const Clock& clock) {
    return std::make_unique<SystemOpener>(clock);
}

std::shared_ptr<OwnPorts> OwnPorts::Create(const SettingsStore& settings,
                                           std::unique_ptr<OwnPortsOpener> opener) {
    // Built with new because the constructor is private. Being owned by a shared_ptr is required,
    // since hold() and dispatch() call shared_from_this().
    return std::shared_ptr<OwnPorts>(new OwnPorts(settings, std::move(opener)));
}

OwnPorts::OwnPorts(const SettingsStore& settings, std::unique_ptr<OwnPortsOpener> opener)
    : settings_(settings), opener_(std::move(opener)) {}

std::unique_ptr<OwnPorts::Hold> OwnPorts::hold(InputHandler onInput) {
    ensureClient();
    // Each hold keeps a shared_ptr to this object, so OwnPorts lives as long as its last hold,
    // whose destructor calls release. The hold is listed even when no client opened, and open()
    // then reports false.
    std::unique_ptr<Hold> h(new Hold(shared_from_this(), std::move(onInput)));
    holds_.push_back(h.get());
    return h;
}

bool OwnPorts::available() {
    // With holds present, the shared client is reopened if needed and kept. With none, a probe
    // client is opened and destroyed on return, so nothing stays open.
    if (!holds_.empty()) {
        ensureClient();
        return client_ != nullptr;
    }
    // A local api, so that a probe leaves api_ as it is; api() reports api_ for the open client.
    OwnPortsApi api;
    return openChosen(api) != nullptr;
}

std::vector<std::string> OwnPorts::sources() {
    if (client_ && client_->alive()) return client_->sources();
    OwnPortsApi api;
    const auto probe = openChosen(api);
    return probe ? probe->sources() : std::vector<std::string>{};
}

// A server that went away leaves a dead client behind: the next hold tries
// anew, so the ports come back with the server.
void OwnPorts::ensureClient() {
    if (client_ && client_->alive()) return;
    // The dead client is destroyed before the new one is opened, so two clients never exist at
    // once.
    client_.reset();
    client_ = openChosen(api_);
    if (!client_) return;
    // The lambda captures this as a raw pointer; the client it is stored in is owned by this
    // object and goes with it or in release.
    client_->onInput = [this](std::int32_t word) { dispatch(word); };
    const std::string input = ReadMidiInput(settings_);
    // An empty INPUT setting connects nothing. The result of connectSource is not checked, so a
    // missing source leaves `in` unconnected.
    if (!input.empty()) client_->connectSource(input);
}

std::unique_ptr<OwnPortsClient> OwnPorts::openChosen(OwnPortsApi& api) {
    // A named choice tries only that API, and Auto tries ALSA, then JACK. api is set before each
    // attempt, so after a failed Auto it holds Jack.
    switch (ReadOwnPortsChoice(settings_)) {
        case OwnPortsChoice::None:
            return nullptr;
        case OwnPortsChoice::Alsa:
            api = OwnPortsApi::Alsa;
            return opener_->open(api);
        case OwnPortsChoice::Jack:
            api = OwnPortsApi::Jack;
            return opener_->open(api);
        case OwnPortsChoice::Auto:
            break;
    }
    api = OwnPortsApi::Alsa;
    if (auto client = opener_->open(api)) return client;
    api = OwnPortsApi::Jack;
    return opener_->open(api);
}

void OwnPorts::release(Hold* hold) {
    // Removes every entry equal to hold; once the list is empty, the client is destroyed and the
    // ports close.
    holds_.erase(std::remove(holds_.begin(), holds_.end(), hold), holds_.end());
    if (holds_.empty()) client_.reset();
}

// A handler may release holds, its own or others', and so close the client:
// each runs from a copy, and a released hold gets nothing more.
void OwnPorts::dispatch(std::int32_t word) {
    // keep stops OwnPorts from being destroyed in the middle of the loop when a handler drops the
    // hold whose shared_ptr was the last one.
    const auto keep = shared_from_this();
    const std::vector<Hold*> holds = holds_;
    for (Hold* h : holds) {
        // A hold released by an earlier handler is skipped; it is looked up by pointer in the live
        // list.
        if (std::find(holds_.begin(), holds_.end(), h) == holds_.end()) continue;
        // The handler is copied before the call, so it stays valid even if the call destroys its
        // own hold.
        if (const InputHandler handler = h->onInput_) handler(word);
    }
}

void OwnPorts::send(const ShortMessage& message, double due) const {
    // Without a client, messages and clock runs are lost without a word.
    if (client_) client_->send(message, due);
}

void OwnPorts::clockRun(double origin, double period) const {
    if (client_) client_->clockRun(origin, period);
}

OwnPorts::Hold::~Hold() {
    ports_->release(this);
}

bool OwnPorts::Hold::open() const {
    return ports_->client_ && ports_->client_->alive();
}

std::unique_ptr<OwnPorts::Hold> HoldOwnPorts(MidiSystem& system, OwnPorts::InputHandler onInput) {
    OwnPorts* own = system.ownPorts();
    // nullptr only when the system has no own ports; otherwise a hold even if no client opened.
    return own ? own->hold(std::move(onInput)) : nullptr;
}

std::unique_ptr<MidiOutput> WithOwnPort(std::unique_ptr<MidiOutput> device,
                                        std::unique_ptr<OwnPorts::Hold> own) {
    return std::make_unique<TeeOutput>(std::move(device), std::move(own));
}

}  // namespace orvane
