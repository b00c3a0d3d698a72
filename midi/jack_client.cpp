#include "midi/jack_client.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace orvane {
namespace {

void ignoreJackText(const char*) {}

// The client that holders share; a client opened for a second holder of a
// slot is not kept here.
std::weak_ptr<JackClient>& Shared() {
    static std::weak_ptr<JackClient> shared;
    return shared;
}

size_t indexOf(JackClient::Slot slot) {
    return static_cast<size_t>(slot);
}

}  // namespace

void PrepareJack() {
    static const bool once = [] {
        jack_set_error_function(ignoreJackText);
        jack_set_info_function(ignoreJackText);
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

std::shared_ptr<JackClient> JackClient::Acquire(Slot slot) {
    std::shared_ptr<JackClient> client = Shared().lock();
    if (!client || !client->alive() || client->claimed_[indexOf(slot)]) {
        // A client whose server went away stays with its holders until they
        // let go; a new server gets a new client.
        const bool share = !client || !client->alive();
        client = Open();
        if (!client) return nullptr;
        if (share) Shared() = client;
    }
    client->claimed_[indexOf(slot)] = true;
    return client;
}

std::shared_ptr<JackClient> JackClient::Open() {
    PrepareJack();
    jack_status_t status{};
    jack_client_t* handle = jack_client_open("Orvane", JackNoStartServer, &status);
    if (!handle) return nullptr;
    std::shared_ptr<JackClient> client(new JackClient(handle));
    if (jack_set_process_callback(handle, Process, client.get()) != 0 ||
        jack_set_buffer_size_callback(handle, BufferSize, client.get()) != 0) {
        return nullptr;
    }
    jack_on_shutdown(handle, Shutdown, client.get());
    if (jack_activate(handle) != 0) return nullptr;
    return client;
}

JackClient::JackClient(jack_client_t* client)
    : client_(client), period_(jack_get_buffer_size(client)), rate_(jack_get_sample_rate(client)) {}

JackClient::~JackClient() {
    // The process callback stops here; a client whose server has gone
    // closes at once.
    jack_client_close(client_);
}

void JackClient::attach(Slot slot, Part* part) {
    parts_[indexOf(slot)].store(part);
}

// The callback counts itself in before it reads the parts. Every callback
// that read the old part has therefore been counted in by the time the slot
// is cleared (both orders are sequentially consistent), and has ended once
// as many callbacks have ended.
void JackClient::detach(Slot slot) {
    parts_[indexOf(slot)].store(nullptr);
    claimed_[indexOf(slot)] = false;
    const std::uint64_t entered = entered_.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDetachWaitMs);
    while (ended_.load(std::memory_order_acquire) < entered &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int JackClient::Process(jack_nframes_t frames, void* self) {
    auto* c = static_cast<JackClient*>(self);
    c->entered_.fetch_add(1);
    for (auto& slot : c->parts_) {
        if (Part* part = slot.load()) part->process(frames);
    }
    c->ended_.fetch_add(1, std::memory_order_release);
    return 0;
}

int JackClient::BufferSize(jack_nframes_t frames, void* self) {
    static_cast<JackClient*>(self)->period_ = frames;
    return 0;
}

void JackClient::Shutdown(void* self) {
    static_cast<JackClient*>(self)->gone_ = true;
}

}  // namespace orvane
