#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/clock_runner.h"
#include "midi/own_ports.h"
#include "platform/clock.h"

class QSocketNotifier;
typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;
typedef struct snd_seq_event snd_seq_event_t;

namespace orvane {

// Orvane's own ports on the ALSA sequencer: the client "Orvane" with the
// ports "out" and "in". Messages leave through a queue of the client's own,
// scheduled at their due time plus a fixed latency, so the sequencer delivers
// each on its moment; what arrives at "in" is read when the event loop sees
// the sequencer's descriptor ready. MIDI clock comes from a thread of its
// own, which places each clock as its moment comes, so that it goes on while
// the GUI thread is held up. The sequencer is part of the kernel and does
// not go away.
class AlsaSeqOwnPorts final : public OwnPortsClient {
  public:
    // nullptr where the system has no ALSA sequencer.
    static std::unique_ptr<AlsaSeqOwnPorts> Open(const Clock& clock);
    ~AlsaSeqOwnPorts() override;

    bool alive() const override { return true; }
    void send(const ShortMessage& message, double due) override;
    void clockRun(double origin, double period) override;
    std::vector<std::string> sources() override;
    bool connectSource(const std::string& name) override;

    // Room for a sender a little late: the sequencer itself has no period.
    static constexpr double kLatencySeconds = kLateSenderMargin;

  private:
    // A change of the clock at a moment (a Clock reading): a run from there
    // on, or with no period the end of the run (a Start or Stop).
    struct ClockChange {
        double at;
        double period;
    };

    AlsaSeqOwnPorts(const Clock& clock, snd_seq_t* seq);
    void takeInput();
    // These may only be called with the lock held.
    void scheduleAt(snd_seq_event_t& ev, double due);
    void changeClock(const ClockChange& change);
    // Places the clocks and takes up the changes of the clock due up to
    // `until`, in order; returns the moment of the next one.
    double placeClocks(double until);
    // The clock thread's loop.
    void runClocks();
    // Until the queue has passed the last event placed on it, for at most a
    // short while: freeing the queue drops what waits on it.
    void waitUntilSent();

    const Clock& clock_;
    snd_seq_t* seq_;
    int client_ = -1;
    int out_ = -1;
    int in_ = -1;
    int queue_ = -1;
    snd_midi_event_t* encoder_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;

    // The sequencer handle is shared with the clock thread: every use of it
    // holds the lock, and so does the clock's state.
    std::mutex mutex_;
    std::condition_variable clockWake_;
    std::deque<ClockChange> clockChanges_;  // in order of their moments
    ClockRunner clocks_;
    bool quit_ = false;
    double lastQueued_ = 0;  // the queue's time of the latest event placed, in seconds
    std::thread clockThread_;
};

}  // namespace orvane
