#include "midi/jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "midi/clock_runner.h"
#include "midi/jack_client.h"

namespace orvane {
namespace {

// A message on its way to the process callback, and waiting there for its
// period: its moment on the program's clock, which orders messages (equal
// moments stay in the order in which they were sent), and on JACK's.
struct Timed {
    double moment;
    jack_time_t at;  // microseconds; 0: at the start of the next period
    std::uint8_t bytes[3];
    std::uint8_t size;  // 0: no message but a clock run from the moment on
    double clockPeriod = 0;

    bool isClockRun() const { return size == 0; }
    bool endsClockRun() const {
        return size == 1 && (bytes[0] == kMidiStart || bytes[0] == kMidiStop);
    }
};

// Room for seconds of a busy accompaniment: messages wait in the queue for
// at most the latency (clocks for up to a step ahead).
constexpr size_t kQueuedMessages = 4096;
constexpr size_t kPendingMessages = 1024;
constexpr size_t kReceivedWords = 1024;

bool isChannelMessage(const jack_midi_event_t& e) {
    if (e.size < 2 || e.size > 3 || !IsChannelStatus(e.buffer[0])) return false;
    return e.size == static_cast<size_t>(ChannelMessageSize(e.buffer[0] & 0xF0));
}

}  // namespace

// What the GUI thread and the process callback share. The queues are
// lock-free, each with one writer and one reader.
struct JackOwnPorts::State final : JackClient::Part {
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    jack_ringbuffer_t* toProcess = nullptr;  // Timed, written by the GUI thread
    jack_ringbuffer_t* received = nullptr;   // packed words, written by the process callback
    int wakeFd = -1;
    Placement placement = Placement::DueFrame;
    std::atomic<int> late{0};
    std::atomic<int> dropped{0};
    // Only the process callback touches these: messages in order of their
    // frames, and the clock run in force with JACK's clock less its moments.
    Timed pending[kPendingMessages];
    size_t pendingCount = 0;
    ClockRunner clocks;
    double clockJackMinusMomentUs = 0;
    // Set by the process callback at the end of each cycle: whether nothing
    // waits for its frame any more, in the queue or in the pending list; and
    // the number of cycles ended.
    std::atomic<bool> drained{true};
    std::atomic<std::uint64_t> cycles{0};

    ~State() override {
        if (toProcess) jack_ringbuffer_free(toProcess);
        if (received) jack_ringbuffer_free(received);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // JACK's clock at the start of a cycle and at the next.
    struct Cycle {
        jack_time_t startUs;
        jack_time_t nextUs;
        bool mapped;
    };
    void process(jack_nframes_t frames) override;
    // May only be called from the GUI thread.
    void hand(const Timed& t);
    void takeQueued();
    void writeDue(const Cycle& cycle, jack_nframes_t frames);
    // The clock run's next clock, or else the first pending entry.
    bool clockComesFirst(size_t written) const;
    Timed nextClock() const;
    std::int64_t offsetOf(jack_time_t at, const Cycle& cycle, jack_nframes_t frames) const;
    void readInput(jack_nframes_t frames);
};

void JackOwnPorts::State::process(jack_nframes_t frames) {
    Cycle cycle{};
    jack_nframes_t startFrame = 0;
    float periodUs = 0;
    cycle.mapped =
        jack_get_cycle_times(client, &startFrame, &cycle.startUs, &cycle.nextUs, &periodUs) == 0 &&
        cycle.nextUs > cycle.startUs;
    takeQueued();
    writeDue(cycle, frames);
    readInput(frames);
    drained = pendingCount == 0 && jack_ringbuffer_read_space(toProcess) == 0;
    ++cycles;
}

// In order of their moments; equal moments keep the order in which they
// were sent.
void JackOwnPorts::State::takeQueued() {
    Timed t{};
    while (pendingCount < kPendingMessages && jack_ringbuffer_read_space(toProcess) >= sizeof t) {
        jack_ringbuffer_read(toProcess, reinterpret_cast<char*>(&t), sizeof t);
        if (placement == Placement::PeriodStart && !t.isClockRun()) t.moment = 0, t.at = 0;
        size_t at = pendingCount;
        while (at > 0 && pending[at - 1].moment > t.moment) {
            pending[at] = pending[at - 1];
            --at;
        }
        pending[at] = t;
        ++pendingCount;
    }
}

// Each message gets its frame from the map of JACK's clock to frames of the
// very cycle that holds it, which is finer than a frame: a map extrapolated
// far ahead would carry the error of its estimate of the period along.
std::int64_t JackOwnPorts::State::offsetOf(jack_time_t at, const Cycle& cycle,
                                           jack_nframes_t frames) const {
    if (at != 0 && cycle.mapped) {
        const auto us = static_cast<double>(static_cast<std::int64_t>(at - cycle.startUs));
        return std::llround(us * frames / static_cast<double>(cycle.nextUs - cycle.startUs));
    }
    if (at != 0) {
        return static_cast<std::int32_t>(jack_time_to_frames(client, at) -
                                         jack_last_frame_time(client));
    }
    return 0;
}

// A clock goes before a message of its moment, so that the Stop follows the
// last clock it is given with.
bool JackOwnPorts::State::clockComesFirst(size_t written) const {
    return clocks.running() &&
           (written == pendingCount || clocks.nextComesBy(pending[written].moment));
}

Timed JackOwnPorts::State::nextClock() const {
    const double moment = clocks.next();
    return Timed{moment,
                 static_cast<jack_time_t>(std::llround(moment * 1e6 + clockJackMinusMomentUs)),
                 {kMidiClock, 0, 0},
                 1};
}

// The clocks of the run in force are made here, period by period, in among
// the pending messages: they keep coming whatever holds the sender up.
void JackOwnPorts::State::writeDue(const Cycle& cycle, jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    size_t written = 0;
    jack_nframes_t lastOffset = 0;
    bool wroteAny = false;
    for (;;) {
        const bool clock = clockComesFirst(written);
        if (!clock && written == pendingCount) break;
        const Timed p = clock ? nextClock() : pending[written];
        const std::int64_t offset = offsetOf(p.at, cycle, frames);
        if (offset >= static_cast<std::int64_t>(frames)) break;
        if (p.isClockRun()) {
            ++written;
            clocks.begin(p.moment, p.clockPeriod);
            clockJackMinusMomentUs = static_cast<double>(p.at) - p.moment * 1e6;
            continue;
        }
        // A frame already past goes first thing in this period.
        const jack_nframes_t frame =
            std::max(lastOffset, static_cast<jack_nframes_t>(std::max<std::int64_t>(0, offset)));
        // A full buffer keeps the rest for the next period: a lost note-off
        // would leave a note sounding. Only a message that not even an empty
        // buffer takes is lost.
        if (jack_midi_event_write(buffer, frame, p.bytes, p.size) != 0) {
            if (wroteAny) break;
            ++dropped;
        } else {
            wroteAny = true;
            lastOffset = frame;
            if (offset < 0) ++late;
        }
        if (clock) {
            clocks.advance();
        } else {
            ++written;
        }
        if (p.endsClockRun()) clocks.end();
    }
    std::memmove(pending, pending + written, (pendingCount - written) * sizeof(Timed));
    pendingCount -= written;
}

void JackOwnPorts::State::readInput(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(in, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0 || !isChannelMessage(e)) continue;
        const std::int32_t word =
            e.buffer[0] | (e.buffer[1] << 8) | (e.size > 2 ? e.buffer[2] << 16 : 0);
        if (jack_ringbuffer_write_space(received) < sizeof word) break;
        jack_ringbuffer_write(received, reinterpret_cast<const char*>(&word), sizeof word);
        any = true;
    }
    if (any) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
}

std::unique_ptr<JackOwnPorts> JackOwnPorts::Open(const Clock& clock, Placement placement) {
    PrepareJack();
    auto s = std::make_unique<State>();
    s->placement = placement;
    s->toProcess = jack_ringbuffer_create(kQueuedMessages * sizeof(Timed));
    s->received = jack_ringbuffer_create(kReceivedWords * sizeof(std::int32_t));
    s->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!s->toProcess || !s->received || s->wakeFd < 0) return nullptr;
    jack_ringbuffer_mlock(s->toProcess);
    jack_ringbuffer_mlock(s->received);

    std::shared_ptr<JackClient> client = JackClient::Acquire(JackClient::Slot::Midi);
    if (!client) return nullptr;
    s->client = client->handle();
    s->out = jack_port_register(s->client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s->in = jack_port_register(s->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!s->out || !s->in) {
        if (s->out) jack_port_unregister(s->client, s->out);
        if (s->in) jack_port_unregister(s->client, s->in);
        client->detach(JackClient::Slot::Midi);
        return nullptr;
    }
    client->attach(JackClient::Slot::Midi, s.get());
    return std::unique_ptr<JackOwnPorts>(new JackOwnPorts(clock, std::move(client), std::move(s)));
}

JackOwnPorts::JackOwnPorts(const Clock& clock, std::shared_ptr<JackClient> client,
                           std::unique_ptr<State> state)
    : clock_(clock), client_(std::move(client)), state_(std::move(state)) {
    wake_ = std::make_unique<QSocketNotifier>(state_->wakeFd, QSocketNotifier::Read);
    QObject::connect(wake_.get(), &QSocketNotifier::activated, [this] { takeInput(); });
}

JackOwnPorts::~JackOwnPorts() {
    waitUntilSent();
    // Nobody reads "out" any more before the process callback lets go of
    // it, so that no period passes the last one's messages on again; the
    // ports, the queues and the wake go after. The client stays while the
    // synthesizer's audio holds it.
    for (jack_port_t* port : {state_->out, state_->in}) {
        if (alive() && jack_port_connected(port) > 0) jack_port_disconnect(state_->client, port);
    }
    client_->detach(JackClient::Slot::Midi);
    if (alive()) {
        jack_port_unregister(state_->client, state_->out);
        jack_port_unregister(state_->client, state_->in);
    }
    wake_.reset();
}

// The last note offs and the clock's Stop are often handed over on the very
// stack that closes the client, a period and the margin ahead of their
// frames: they leave before the client does, unless the server stands still.
void JackOwnPorts::waitUntilSent() {
    constexpr auto kLongest = std::chrono::milliseconds(200);
    const auto until = std::chrono::steady_clock::now() + kLongest;
    // A cycle in progress may have begun before the last handover; the one
    // after it has seen it.
    const std::uint64_t seen = state_->cycles + 2;
    while (alive() && !(state_->cycles >= seen && state_->drained) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool JackOwnPorts::alive() const {
    return client_->alive();
}

double JackOwnPorts::latency() const {
    return static_cast<double>(client_->period()) / client_->sampleRate() + kMarginSeconds;
}
int JackOwnPorts::lateCount() const {
    return state_->late;
}
int JackOwnPorts::droppedCount() const {
    return state_->dropped;
}
std::string JackOwnPorts::outName() const {
    return jack_port_name(state_->out);
}
std::string JackOwnPorts::inName() const {
    return jack_port_name(state_->in);
}

// JACK's clock less the program's, so that the two clocks need not be the
// same. Only a pair of readings taken close together counts: a thread
// preempted between the two reads would move the messages by as long as it
// waited, and two messages of one moment would part. The pair is kept for a
// while, so that a burst of messages shares it exactly.
double JackOwnPorts::jackMinusClockUs() {
    constexpr double kCloseSeconds = 20e-6;
    constexpr double kKeepSeconds = 0.5;
    if (clocksPaired_ && clock_.now() - pairedAt_ < kKeepSeconds) return jackMinusClockUs_;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = clock_.now();
        const auto jack = static_cast<double>(jack_get_time());
        const double after = clock_.now();
        const bool close = after >= before && after - before < kCloseSeconds;
        if (close || !clocksPaired_) {
            jackMinusClockUs_ = jack - (before + after) * 0.5e6;
            pairedAt_ = after;
            clocksPaired_ = close;
        }
        if (close) break;
    }
    return jackMinusClockUs_;
}

void JackOwnPorts::send(const ShortMessage& m, double due) {
    if (!alive() || m.size < 1 || m.size > 3) return;
    const double latency = this->latency();
    const double now = clock_.now();
    const bool onTime = std::isfinite(due) && due + latency > now;
    const double moment = (onTime ? due : now) + latency;
    state_->hand(Timed{moment,
                       jackTimeOf(moment),
                       {m.status, m.data1, m.data2},
                       static_cast<std::uint8_t>(m.size)});
}

// The run keeps its grid even when it is handed over late: only clocks
// already past go at once.
void JackOwnPorts::clockRun(double origin, double period) {
    if (!alive() || !std::isfinite(origin) || !(period >= kShortestClockPeriod)) return;
    const double moment = origin + latency();
    state_->hand(Timed{moment, jackTimeOf(moment), {}, 0, period});
}

jack_time_t JackOwnPorts::jackTimeOf(double moment) {
    return static_cast<jack_time_t>(std::llround(moment * 1e6 + jackMinusClockUs()));
}

void JackOwnPorts::State::hand(const Timed& t) {
    if (jack_ringbuffer_write_space(toProcess) < sizeof t) {
        ++dropped;
        return;
    }
    jack_ringbuffer_write(toProcess, reinterpret_cast<const char*>(&t), sizeof t);
}

std::vector<std::string> JackOwnPorts::sources() {
    std::vector<std::string> names;
    if (!alive()) return names;
    const char** ports =
        jack_get_ports(state_->client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p) {
        if (!jack_port_is_mine(state_->client, jack_port_by_name(state_->client, *p))) {
            names.emplace_back(*p);
        }
    }
    if (ports) jack_free(ports);
    return names;
}

bool JackOwnPorts::connectSource(const std::string& name) {
    if (!alive()) return false;
    const int result = jack_connect(state_->client, name.c_str(), jack_port_name(state_->in));
    return result == 0 || result == EEXIST;
}

// Words are taken out before any is handed on: what a message sets off may
// close this client.
void JackOwnPorts::takeInput() {
    std::uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(state_->wakeFd, &count, sizeof count);
    std::vector<std::int32_t> words;
    std::int32_t word = 0;
    while (jack_ringbuffer_read_space(state_->received) >= sizeof word) {
        jack_ringbuffer_read(state_->received, reinterpret_cast<char*>(&word), sizeof word);
        words.push_back(word);
    }
    const auto deliver = onInput;
    if (!deliver) return;
    for (std::int32_t w : words) deliver(w);
}

}  // namespace orvane
