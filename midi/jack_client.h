#pragma once

#include <jack/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace orvane {

// The program's client "Orvane" on a JACK server, shared by everything that
// has ports on it (Orvane's own MIDI ports, the built-in synthesizer's
// audio), so that the studio's patchbay shows one client: the first holder
// opens it, the last one to let go closes it. One process callback runs the
// parts that the holders attach, in the order of their slots.
//
// Acquired, held, attached to and released on the GUI thread only.
class JackClient {
  public:
    // What a holder does in each period.
    class Part {
      public:
        virtual ~Part() = default;
        // On JACK's process thread: a bounded piece of work that never waits.
        virtual void process(jack_nframes_t frames) = 0;
    };
    enum class Slot { Midi, Audio };

    // The shared client with `slot` claimed for the caller: the running one,
    // else a new one. A slot already claimed (a second holder of the same
    // kind) gets a client of its own, named by the server ("Orvane-01").
    // nullptr when no JACK server runs; never starts one.
    static std::shared_ptr<JackClient> Acquire(Slot slot);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    jack_client_t* handle() const { return client_; }
    // False once the server has gone away.
    bool alive() const { return !gone_; }
    jack_nframes_t period() const { return period_; }
    jack_nframes_t sampleRate() const { return rate_; }

    // The callback runs `part` from its next period on.
    void attach(Slot slot, Part* part);
    // Returns once no callback runs the slot's part any more, and gives the
    // slot up.
    void detach(Slot slot);

    // How long detach() waits for a callback in progress at most: a callback
    // ends within its period, unless the system holds its thread up.
    static constexpr int kDetachWaitMs = 2000;

  private:
    explicit JackClient(jack_client_t* client);
    static std::shared_ptr<JackClient> Open();
    static int Process(jack_nframes_t frames, void* self);
    static int BufferSize(jack_nframes_t frames, void* self);
    static void Shutdown(void* self);

    jack_client_t* client_;
    std::array<std::atomic<Part*>, 2> parts_{};
    std::array<bool, 2> claimed_{};
    // Callbacks begun and ended: detach() waits until every callback that may
    // have seen the old part has ended.
    std::atomic<std::uint64_t> entered_{0};
    std::atomic<std::uint64_t> ended_{0};
    std::atomic<bool> gone_{false};
    std::atomic<jack_nframes_t> period_{0};
    jack_nframes_t rate_ = 0;
};

// libjack's messages silenced (a server that is not running is an ordinary
// case here) and SIGPIPE ignored (a server that goes away leaves libjack
// writing to a closed socket). Once per process, before any JACK call.
void PrepareJack();

}  // namespace orvane
