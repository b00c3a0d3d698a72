/*
 * Implements OwnPortsClient on the ALSA sequencer. Open creates the client, its two ports, a
 * queue, a MIDI encoder and decoder, and socket notifiers for input, and then starts the clock
 * thread. send encodes a message and schedules it on the queue. clockRun, and any Start or Stop
 * that send sees, queue clock changes, and placeClocks turns these into clock events, run from
 * runClocks on the clock thread. takeInput decodes arriving events and hands them to onInput.
 * mutex_ guards the sequencer handle and all clock state, and the destructor stops the thread,
 * lets queued events play out, then frees everything.
 */
#include "midi/alsa_seq_ports.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvane {
namespace {

constexpr unsigned kPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// "Client:Port client:port", the way RtMidi names sequencer ports.
std::string PortName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    // Example: client "Synth" with port "Out" at 20:0 gives "Synth:Out 20:0". connectSource
    // matches names built the same way, so the two must stay in step.
    return std::string(snd_seq_client_info_get_name(client)) + ":" +
           snd_seq_port_info_get_name(port) + " " +
           std::to_string(snd_seq_port_info_get_client(port)) + ":" +
           std::to_string(snd_seq_port_info_get_port(port));
}

}  // namespace

std::unique_ptr<AlsaSeqOwnPorts> AlsaSeqOwnPorts::Open(const Clock& clock) {
    // Without the device, alsa-lib would say so on stderr at every try.
    if (::access("/dev/snd/seq", F_OK) != 0) return nullptr;
    snd_seq_t* seq = nullptr;
    // Non-blocking, so snd_seq_event_input in takeInput returns an error when no event is left
    // instead of waiting.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
    // From here, the unique_ptr owns seq: an early return of nullptr runs the destructor, which
    // frees only what was made.
    std::unique_ptr<AlsaSeqOwnPorts> ports(new AlsaSeqOwnPorts(clock, seq));
    snd_seq_set_client_name(seq, "Orvane");
    ports->client_ = snd_seq_client_id(seq);
    ports->out_ = snd_seq_create_simple_port(
        seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, kPortType);
    ports->in_ = snd_seq_create_simple_port(
        seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, kPortType);
    ports->queue_ = snd_seq_alloc_named_queue(seq, "Orvane");
    if (ports->out_ < 0 || ports->in_ < 0 || ports->queue_ < 0 ||
        snd_midi_event_new(16, &ports->encoder_) < 0 ||
        snd_midi_event_new(16, &ports->decoder_) < 0) {
        return nullptr;
    }
    // Turns off running status in decoded output, so every decoded message begins with its status
    // byte, which takeInput checks.
    snd_midi_event_no_status(ports->decoder_, 1);
    // The queue runs from now on; scheduleAt measures every due time against its real time.
    snd_seq_start_queue(seq, ports->queue_, nullptr);
    snd_seq_drain_output(seq);

    // Makes one notifier per input descriptor, each calling takeInput from the event loop; a
    // negative count is treated as no descriptors.
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 0)));
    snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    for (const pollfd& fd : fds) {
        auto notifier = std::make_unique<QSocketNotifier>(fd.fd, QSocketNotifier::Read);
        // The raw pointer does not outlive the object: the destructor clears the notifiers before
        // closing the sequencer.
        QObject::connect(notifier.get(), &QSocketNotifier::activated,
                         [p = ports.get()] { p->takeInput(); });
        ports->notifiers_.push_back(std::move(notifier));
    }
    // Started last, once everything that runClocks uses exists.
    ports->clockThread_ = std::thread([p = ports.get()] { p->runClocks(); });
    return ports;
}

AlsaSeqOwnPorts::AlsaSeqOwnPorts(const Clock& clock, snd_seq_t* seq) : clock_(clock), seq_(seq) {}

AlsaSeqOwnPorts::~AlsaSeqOwnPorts() {
    // quit_ is set under the lock so runClocks cannot miss it between its check and its wait; the
    // notify then wakes it.
    if (clockThread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        clockWake_.notify_all();
        clockThread_.join();
    }
    // With the notifiers gone, takeInput can no longer run during teardown.
    notifiers_.clear();
    waitUntilSent();
    if (encoder_) snd_midi_event_free(encoder_);
    if (decoder_) snd_midi_event_free(decoder_);
    if (queue_ >= 0) snd_seq_free_queue(seq_, queue_);
    snd_seq_close(seq_);
}

void AlsaSeqOwnPorts::waitUntilSent() {
    if (queue_ < 0) return;
    // Waits at most 200 ms, checking once a millisecond.
    constexpr auto kLongest = std::chrono::milliseconds(200);
    const auto until = std::chrono::steady_clock::now() + kLongest;
    snd_seq_drain_output(seq_);
    snd_seq_queue_status_t* status = nullptr;
    snd_seq_queue_status_alloca(&status);
    while (std::chrono::steady_clock::now() < until) {
        if (snd_seq_get_queue_status(seq_, queue_, status) < 0) return;
        const snd_seq_real_time_t* now = snd_seq_queue_status_get_real_time(status);
        // Returns once the queue's time has reached the latest event placed on it.
        if (now->tv_sec + now->tv_nsec * 1e-9 >= lastQueued_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void AlsaSeqOwnPorts::send(const ShortMessage& m, double due) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Resetting stops an earlier message's state from carrying into this encoding.
    snd_midi_event_reset_encode(encoder_);
    const unsigned char bytes[3] = {m.status, m.data1, m.data2};
    // A message whose bytes do not all encode, or that encode to no event, is dropped.
    if (snd_midi_event_encode(encoder_, bytes, m.size, &ev) != m.size ||
        ev.type == SND_SEQ_EVENT_NONE) {
        return;
    }
    const std::lock_guard lock(mutex_);
    const double now = clock_.now();
    // A due time that is not finite, or too late to keep with the latency, becomes now. Example
    // with latency L: due = now − 2L becomes now, while due = now − L/2 is kept and lands L/2
    // after now.
    const double at = std::isfinite(due) && due + kLatencySeconds > now ? due : now;
    // The sequencer keeps events of one moment in the order they came: the
    // clocks up to a Start or Stop go ahead of it.
    if (m.size == 1 && (m.status == kMidiStart || m.status == kMidiStop)) {
        // The run ends at the message's moment, and the clocks due before it are placed first, so
        // they enter the queue ahead of the Start or Stop.
        changeClock({at, 0});
        placeClocks(at);
    }
    scheduleAt(ev, at);
}

void AlsaSeqOwnPorts::clockRun(double origin, double period) {
    // `!(period > 0)` also rejects a NaN period.
    if (!std::isfinite(origin) || !(period > 0)) return;
    const std::lock_guard lock(mutex_);
    changeClock({origin, period});
}

void AlsaSeqOwnPorts::changeClock(const ClockChange& change) {
    auto at = clockChanges_.end();
    while (at != clockChanges_.begin() && std::prev(at)->at > change.at) --at;
    clockChanges_.insert(at, change);
    // The new change may come sooner than the moment the clock thread is waiting for.
    clockWake_.notify_all();
}

double AlsaSeqOwnPorts::placeClocks(double until) {
    for (;;) {
        // A clock comes first when clocks are running and, as ClockRunner judges, the next one
        // comes by the first pending change's moment.
        const bool clock = clocks_.running() &&
                           (clockChanges_.empty() || clocks_.nextComesBy(clockChanges_.front().at));
        // Infinity tells runClocks to wait with no timeout until a change arrives.
        if (!clock && clockChanges_.empty()) return std::numeric_limits<double>::infinity();
        const double at = clock ? clocks_.next() : clockChanges_.front().at;
        // The first item beyond `until` is left in place, and its moment is returned.
        if (clock ? !clocks_.nextComesBy(until) : at > until) return at;
        if (clock) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            ev.type = SND_SEQ_EVENT_CLOCK;
            scheduleAt(ev, at);
            clocks_.advance();
            continue;
        }
        const ClockChange change = clockChanges_.front();
        clockChanges_.pop_front();
        // A change with a period starts a run from its moment; one with no period ends the run.
        change.period > 0 ? clocks_.begin(change.at, change.period) : clocks_.end();
    }
}

// Each clock is placed as its moment comes, as a message sent then would be,
// so that no clock placed ahead can come after a Start or Stop sent later.
void AlsaSeqOwnPorts::runClocks() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // Places everything due by now; the wait then releases the lock, so send and clockRun can
        // run until the next moment or a notify.
        const double next = placeClocks(clock_.now());
        if (std::isinf(next)) {
            clockWake_.wait(lock);
        } else {
            // A moment already past gives a zero or negative wait, which returns at once; any wake
            // simply goes round and places again.
            clockWake_.wait_for(lock, std::chrono::duration<double>(next - clock_.now()));
        }
    }
}

// The due time becomes a moment of the queue's clock by its distance from now
// on the program's clock.
void AlsaSeqOwnPorts::scheduleAt(snd_seq_event_t& ev, double due) {
    snd_seq_queue_status_t* status = nullptr;
    snd_seq_queue_status_alloca(&status);
    if (snd_seq_get_queue_status(seq_, queue_, status) < 0) return;
    const snd_seq_real_time_t* queueNow = snd_seq_queue_status_get_real_time(status);
    const double now = clock_.now();
    // The event's queue time is the queue's now plus how far the due time plus latency lies ahead,
    // and it is never earlier than the queue's now. Example: queue at 12.0 s and due 0.1 s ahead
    // gives 12.1 s + L.
    const double at =
        queueNow->tv_sec + queueNow->tv_nsec * 1e-9 + std::max(due + kLatencySeconds - now, 0.0);
    double whole = 0;
    const double fraction = std::modf(at, &whole);
    // Splits the seconds into the whole seconds and nanoseconds of ALSA's real-time stamp.
    snd_seq_real_time_t time{static_cast<unsigned>(whole),
                             static_cast<unsigned>(std::lround(fraction * 1e9) % 1000000000)};
    snd_seq_ev_set_source(&ev, out_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_schedule_real(&ev, queue_, 0, &time);
    // lastQueued_ grows only when output succeeds; waitUntilSent waits for the queue to reach it.
    if (snd_seq_event_output_direct(seq_, &ev) >= 0) lastQueued_ = std::max(lastQueued_, at);
}

std::vector<std::string> AlsaSeqOwnPorts::sources() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        // Leaves out this client's own ports and the system client.
        if (id == client_ || id == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            // Lists only ports that can be read and subscribed to, and not those marked no-export.
            if ((caps & kReadable) != kReadable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            names.push_back(PortName(client, port));
        }
    }
    return names;
}

bool AlsaSeqOwnPorts::connectSource(const std::string& name) {
    const std::lock_guard lock(mutex_);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            if (PortName(client, port) != name) continue;
            const int result = snd_seq_connect_from(seq_, in_, snd_seq_port_info_get_client(port),
                                                    snd_seq_port_info_get_port(port));
            // Connects only the first port whose name matches; -EBUSY also counts as connected.
            return result >= 0 || result == -EBUSY;
        }
    }
    return false;
}

// Messages are taken out before any is handed on: what one sets off may close
// this client.
void AlsaSeqOwnPorts::takeInput() {
    std::vector<std::int32_t> words;
    // Held while all waiting events are read, because the clock thread shares the handle.
    std::unique_lock lock(mutex_);
    for (;;) {
        snd_seq_event_t* ev = nullptr;
        const int result = snd_seq_event_input(seq_, &ev);
        // After an overrun, reading simply goes on with whatever events remain.
        if (result == -ENOSPC) continue;  // an overrun: what was lost is lost
        // Being non-blocking, an empty input ends the loop with a negative result.
        if (result < 0 || !ev) break;
        unsigned char bytes[8];
        const long size = snd_midi_event_decode(decoder_, bytes, sizeof bytes, ev);
        // Only channel messages of 2 or 3 bytes are kept; system and SysEx messages are dropped.
        if (size < 2 || size > 3 || !IsChannelStatus(bytes[0])) continue;
        // Packs the status into the low byte, then data1 and data2 above it: 0x90 0x3C 0x64
        // becomes 0x643C90.
        words.push_back(bytes[0] | (bytes[1] << 8) | (size > 2 ? bytes[2] << 16 : 0));
    }
    // Unlocks before delivering, so a handler can call send or other locking methods without
    // deadlock.
    lock.unlock();
    // Delivers through a copy, so every word goes to the handler seen here even if a handler
    // replaces onInput.
    const auto deliver = onInput;
    if (!deliver) return;
    for (std::int32_t w : words) deliver(w);
}

}  // namespace orvane
