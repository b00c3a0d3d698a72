/*
 * Acts as a second JACK client in tests: it records MIDI arriving on its "in" port under absolute
 * frame numbers, plays queued bytes out of its "out" port, and records mono audio from its "audio"
 * port. The real-time Process callback and the test thread share one State through three ring
 * buffers (recorded for MIDI in, toSend for MIDI out, sound for audio), plus atomic flags and
 * counters. A recording starts with listen(), which waits for the callback to let go, empties the
 * audio queue and re-arms it. heard() then drains that queue, first reading the start frame the
 * callback wrote ahead of the samples.
 */
#include "tests/support/jack_peer.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace orvane::test {
namespace {

// One message as it passes through a queue: frame, size, up to three bytes.
struct Record {
    // The period's first frame plus the event's offset within the period.
    std::uint32_t frame;
    std::uint8_t size;
    std::uint8_t bytes[3];
};

}  // namespace

struct JackPeer::State {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* audio = nullptr;
    // Capacities are in bytes, not records.
    jack_ringbuffer_t* recorded = jack_ringbuffer_create(1 << 20);
    jack_ringbuffer_t* toSend = jack_ringbuffer_create(1 << 14);
    // About 20 s at 48 kHz; the first frame's number goes first.
    jack_ringbuffer_t* sound = jack_ringbuffer_create(1 << 22);
    // Written by the test thread in listen(); record() keeps no audio while it is false.
    std::atomic<bool> listening{false};
    std::atomic<bool> started{false};  // written by the process callback only
    Sound heard;
    bool headed = false;  // heard.firstFrame is taken
    std::atomic<int> xruns{0};
    std::atomic<long> lost{0};  // messages that found the queue full
    // The least of the recording's periods' (start time - first frame / rate).
    std::atomic<double> earliest{std::numeric_limits<double>::infinity()};

    // The client is closed first, which stops the callback before the buffers it writes are freed.
    ~State() {
        if (client) jack_client_close(client);
        jack_ringbuffer_free(recorded);
        jack_ringbuffer_free(toSend);
        jack_ringbuffer_free(sound);
    }

    void record(jack_nframes_t frames, jack_nframes_t start) {
        if (!listening) {
            started = false;
            return;
        }
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(audio, frames));
        jack_nframes_t first = 0;
        jack_time_t began = 0, next = 0;
        float period = 0;
        if (jack_get_cycle_times(client, &first, &began, &next, &period) == 0) {
            // Wall time in seconds of frame 0 as seen from this period: a period at frame 48000
            // that began at 10.002 s, at 48 kHz, gives 9.002 s. A late wake only raises it, so the
            // least one is kept.
            const double offset = static_cast<double>(began) * 1e-6 -
                                  static_cast<double>(first) / jack_get_sample_rate(client);
            if (offset < earliest.load()) earliest = offset;
        }
        // The start frame goes in once, as a header ahead of the samples. If there is no room,
        // this period is skipped and the header is tried again next period.
        if (!started) {
            if (jack_ringbuffer_write_space(sound) < sizeof start) return;
            jack_ringbuffer_write(sound, reinterpret_cast<const char*>(&start), sizeof start);
            started = true;
        }
        // A recording longer than the queue ends there.
        if (jack_ringbuffer_write_space(sound) < frames * sizeof(float)) return;
        jack_ringbuffer_write(sound, reinterpret_cast<const char*>(samples),
                              frames * sizeof(float));
    }

    static int Xrun(void* arg) {
        // Counts the xruns the server reports; returning 0 keeps the client running.
        ++static_cast<State*>(arg)->xruns;
        return 0;
    }

    static int Process(jack_nframes_t frames, void* arg) {
        auto* s = static_cast<State*>(arg);
        // Inside the process callback this is the frame at which the current period begins.
        const jack_nframes_t start = jack_last_frame_time(s->client);
        void* in = jack_port_get_buffer(s->in, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count(in); i < n; ++i) {
            jack_midi_event_t e;
            // Failed, empty and longer events, such as system exclusive, are skipped: a Record
            // holds three bytes.
            if (jack_midi_event_get(&e, in, i) != 0 || e.size == 0 || e.size > 3) continue;
            Record r{start + e.time, static_cast<std::uint8_t>(e.size), {}};
            std::memcpy(r.bytes, e.buffer, e.size);
            // When the queue is full the message is counted as lost instead of waiting, so the
            // real-time thread never blocks.
            if (jack_ringbuffer_write_space(s->recorded) >= sizeof r) {
                jack_ringbuffer_write(s->recorded, reinterpret_cast<const char*>(&r), sizeof r);
            } else {
                ++s->lost;
            }
        }
        void* out = jack_port_get_buffer(s->out, frames);
        // The output buffer must be cleared each period before events are written into it.
        jack_midi_clear_buffer(out);
        Record r{};
        while (jack_ringbuffer_read_space(s->toSend) >= sizeof r) {
            jack_ringbuffer_read(s->toSend, reinterpret_cast<char*>(&r), sizeof r);
            // Every queued message goes out at offset 0, the start of the current period.
            jack_midi_event_write(out, 0, r.bytes, r.size);
        }
        s->record(frames, start);
        return 0;
    }
};

std::unique_ptr<JackPeer> JackPeer::Open(const std::string& name) {
    std::unique_ptr<JackPeer> peer(new JackPeer);
    peer->state_ = std::make_unique<State>();
    State& s = *peer->state_;
    jack_status_t status{};
    // JackNoStartServer makes this fail when no server is running, giving nullptr.
    s.client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!s.client) return nullptr;
    s.in = jack_port_register(s.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    s.out = jack_port_register(s.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s.audio = jack_port_register(s.client, "audio", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // On any failure the returned nullptr drops the peer, and the State destructor closes the
    // client.
    if (!s.in || !s.out || !s.audio || !s.sound ||
        jack_set_process_callback(s.client, State::Process, &s) != 0 ||
        jack_set_xrun_callback(s.client, State::Xrun, &s) != 0 || jack_activate(s.client) != 0) {
        return nullptr;
    }
    return peer;
}

JackPeer::~JackPeer() = default;

std::vector<std::string> JackPeer::ports() const {
    std::vector<std::string> names;
    // All ports on the server, of every type and direction.
    const char** ports = jack_get_ports(state_->client, nullptr, nullptr, 0);
    for (const char** p = ports; p && *p; ++p) names.emplace_back(*p);
    if (ports) jack_free(ports);
    return names;
}

bool JackPeer::connect(const std::string& from, const std::string& to) {
    return jack_connect(state_->client, from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> JackPeer::connections(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(state_->client, port.c_str());
    // An unknown port name yields an empty list.
    const char** found = p ? jack_port_get_all_connections(state_->client, p) : nullptr;
    for (const char** c = found; c && *c; ++c) names.emplace_back(*c);
    if (found) jack_free(found);
    return names;
}

std::string JackPeer::audioName() const {
    return jack_port_name(state_->audio);
}

// The callback starts afresh once it has seen the end of the last
// recording; what that left in the queue is thrown away here.
void JackPeer::listen() {
    // Listening stops first, so the callback clears started. The queue is reset only after that,
    // because the callback writes into it while started is set. If no callback runs, the wait
    // gives up after 10 s.
    state_->listening = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state_->started && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    jack_ringbuffer_reset(state_->sound);
    state_->heard = {};
    state_->headed = false;
    state_->earliest = std::numeric_limits<double>::infinity();
    // Set last, so the callback's next period writes a fresh header into the emptied queue.
    state_->listening = true;
}

const JackPeer::Sound& JackPeer::heard() {
    State& s = *state_;
    if (!s.headed) {
        // Until the header has arrived, the Sound stays empty; the header is read only once per
        // recording.
        if (jack_ringbuffer_read_space(s.sound) < sizeof s.heard.firstFrame) return s.heard;
        jack_ringbuffer_read(s.sound, reinterpret_cast<char*>(&s.heard.firstFrame),
                             sizeof s.heard.firstFrame);
        s.headed = true;
    }
    // Whole samples available now are appended, so repeated calls grow the same recording.
    const size_t count = jack_ringbuffer_read_space(s.sound) / sizeof(float);
    const size_t at = s.heard.samples.size();
    s.heard.samples.resize(at + count);
    jack_ringbuffer_read(s.sound, reinterpret_cast<char*>(s.heard.samples.data() + at),
                         count * sizeof(float));
    return s.heard;
}

double JackPeer::heardSeconds(std::uint32_t frame) const {
    // Uses the least offset measured during this recording. Before any period has been measured
    // that offset is infinity, and so is the result.
    return static_cast<double>(frame) / jack_get_sample_rate(state_->client) + state_->earliest;
}

double JackPeer::frameSeconds(std::uint32_t frame) const {
    // Converts with the server's own frame-to-time mapping, from microseconds to seconds.
    return static_cast<double>(jack_frames_to_time(state_->client, frame)) * 1e-6;
}

std::string JackPeer::inName() const {
    return jack_port_name(state_->in);
}
std::string JackPeer::outName() const {
    return jack_port_name(state_->out);
}
int JackPeer::xruns() const {
    return state_->xruns;
}
long JackPeer::lost() const {
    return state_->lost;
}

int JackPeer::sampleRate() const {
    return static_cast<int>(jack_get_sample_rate(state_->client));
}

void JackPeer::send(std::vector<std::uint8_t> bytes) {
    // At most three bytes are copied; the callback sends the record at the start of its next
    // period.
    Record r{0, static_cast<std::uint8_t>(bytes.size()), {}};
    std::memcpy(r.bytes, bytes.data(), std::min<size_t>(bytes.size(), 3));
    jack_ringbuffer_write(state_->toSend, reinterpret_cast<const char*>(&r), sizeof r);
}

std::vector<JackPeer::Event> JackPeer::take() {
    std::vector<Event> events;
    Record r{};
    // Drains every whole record, in the order the callback received them.
    while (jack_ringbuffer_read_space(state_->recorded) >= sizeof r) {
        jack_ringbuffer_read(state_->recorded, reinterpret_cast<char*>(&r), sizeof r);
        events.push_back({r.frame, std::vector<std::uint8_t>(r.bytes, r.bytes + r.size)});
    }
    return events;
}

}  // namespace orvane::test
