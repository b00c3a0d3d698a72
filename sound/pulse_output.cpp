#include "sound/pulse_output.h"

#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvane {
namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);

// The server asks for an eighth of the buffer at a time. What a press waits
// is the audio queued ahead of it plus the wait for the next request; small
// requests keep the second short while the first, which is what guards
// against dropouts, stays most of the buffer (measured with bench_sound: a
// quarter at a time answered 2-3 ms later for the same protection).
constexpr int kRequestsPerBuffer = 8;

void KeepLongest(std::atomic<int>& longest, pa_usec_t us) {
    const int value = static_cast<int>(std::min<pa_usec_t>(us, 1u << 30));
    if (value > longest.load(std::memory_order_relaxed)) {
        longest.store(value, std::memory_order_relaxed);
    }
}

std::uint32_t bytesFor(double seconds, int rate) {
    return static_cast<std::uint32_t>(std::lround(seconds * rate)) * kFrameBytes;
}

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

pa_buffer_attr bufferFor(double seconds, int rate) {
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesFor(seconds, rate);
    attr.prebuf = static_cast<std::uint32_t>(-1);  // start once the buffer is full
    attr.minreq =
        std::max<std::uint32_t>(attr.tlength / kRequestsPerBuffer / kFrameBytes, 64) * kFrameBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return attr;
}

// What the stream keeps queued in a server that leaves the whole buffer to
// the stream: half of it, as PulseAudio's own split would.
std::uint32_t queuedBytesFor(int bufferFrames) {
    return static_cast<std::uint32_t>(std::max(bufferFrames / 2, 64)) * kFrameBytes;
}

}  // namespace

// Freewheeling renders in pieces of this many frames, every tick.
constexpr int kScratchFrames = 1024;
constexpr double kFreewheelTickSeconds = 0.010;
// After a long pause of the whole machine, no more than this is caught up.
constexpr double kFreewheelCatchUpSeconds = 0.25;

double nowSeconds() {
    return static_cast<double>(pa_rtclock_now()) / 1e6;
}

PulseOutput::PulseOutput(RenderAudio render, int sampleRate, const Options& options)
    : render_(std::move(render)),
      sampleRate_(sampleRate),
      options_(options),
      scratch_(new float[2 * kScratchFrames]) {}

Result<std::unique_ptr<PulseOutput>> PulseOutput::Start(RenderAudio render, int sampleRate,
                                                        const Options& options) {
    std::unique_ptr<PulseOutput> output(new PulseOutput(std::move(render), sampleRate, options));
    std::string error;
    if (!output->connect(error)) return Status::Failed(error);
    return output;
}

bool PulseOutput::connect(std::string& error) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) {
        error = "PulseAudio: no main loop";
        return false;
    }
    bufferFrames_ =
        static_cast<int>(bufferFor(options_.latencySeconds, sampleRate_).tlength / kFrameBytes);
    LoopLock lock(loop_);
    if (!newContext() || pa_threaded_mainloop_start(loop_) < 0) {
        error = std::string("PulseAudio: ") +
                (context_ ? pa_strerror(pa_context_errno(context_)) : "no context");
        return false;
    }
    if (!waitUntilReady(error)) return false;
    started_ = true;
    // Here on the caller's thread: what a resume owes is written later, on
    // libpulse's.
    followSuspension(false);
    return true;
}

// A context on the loop, connecting; with the loop locked.
bool PulseOutput::newContext() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "jp.veltrano.Orvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "orvane");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Orvane", props);
    pa_proplist_free(props);
    if (!context_) return false;
    pa_context_set_state_callback(context_, onContextState, this);
    // No server is started on our behalf: a desktop starts its own.
    return pa_context_connect(context_, options_.server.empty() ? nullptr : options_.server.c_str(),
                              PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

// On a ready context, with the loop locked: which server it is, then the
// stream (from the answer).
bool PulseOutput::askServer() {
    if (asking_) return true;
    pa_operation* op = pa_context_get_server_info(context_, onServerInfo, this);
    if (!op) return false;
    pa_operation_unref(op);
    asking_ = true;
    return true;
}

void PulseOutput::onServerInfo(pa_context* context, const pa_server_info* info, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    if (context != self->context_ || self->closing_) return;
    self->asking_ = false;
    self->pipeWire_ = self->options_.assumePipeWire ||
                      (info && info->server_name && std::strstr(info->server_name, "PipeWire"));
    if (!self->stream_ && !self->newStream()) {
        self->closeStream();
        self->streamFailed_ = true;
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
}

// The buffer to ask the server for: `seconds` in all. PipeWire's PulseAudio
// service keeps the whole of it queued in the stream, on top of its own
// graph, where PulseAudio gives the stream about half: there the output
// writes only half of it, and playback starts (and starts again after an
// underrun) at a quarter, well within what stays queued.
pa_buffer_attr PulseOutput::attrFor(double seconds) const {
    pa_buffer_attr attr = bufferFor(seconds, sampleRate_);
    if (pipeWire_) attr.prebuf = queuedBytesFor(static_cast<int>(attr.tlength / kFrameBytes)) / 2;
    return attr;
}

// The playback stream, connecting, on a ready context; with the loop locked.
bool PulseOutput::newStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate_), 2};
    stream_ = pa_stream_new(context_, "Orvane", &spec, nullptr);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_write_callback(stream_, onWrite, this);
    pa_stream_set_underflow_callback(stream_, onUnderflow, this);
    pa_stream_set_suspended_callback(stream_, onSuspended, this);
    const pa_buffer_attr attr = attrFor(static_cast<double>(bufferFrames_.load()) / sampleRate_);
    // The buffer asked for is the whole latency, the server's own included.
    // (Early requests, which keep nearly all of it queued here rather than
    // half in the server, answered 2-4 ms later with bench_sound and dropped
    // out as often.)
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0;
}

// Waits, with the loop locked, until the stream plays or something fails; a
// server that does not answer in time fails too.
bool PulseOutput::waitUntilReady(std::string& error) {
    bool timedOut = false;
    const pa_usec_t deadline =
        pa_rtclock_now() + static_cast<pa_usec_t>(options_.connectTimeoutSeconds * 1e6);
    struct Timeout {
        pa_threaded_mainloop* loop;
        bool* flag;
    } timeout{loop_, &timedOut};
    pa_time_event* timer = pa_context_rttime_new(
        context_, deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* t = static_cast<Timeout*>(data);
            *t->flag = true;
            pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timeout);
    const auto failed = [&](const char* why) {
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        error = std::string("PulseAudio: ") + (why ? why : pa_strerror(pa_context_errno(context_)));
        return false;
    };
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return failed(nullptr);
        if (state == PA_CONTEXT_READY && !stream_ && !askServer()) return failed(nullptr);
        if (streamFailed_) return failed(nullptr);
        if (stream_) {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            if (s == PA_STREAM_READY) {
                if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
                return true;
            }
            if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) return failed(nullptr);
        }
        if (timedOut) return failed("the server did not answer");
        pa_threaded_mainloop_wait(loop_);
    }
}

PulseOutput::~PulseOutput() {
    if (!loop_) return;
    {
        LoopLock lock(loop_);
        closing_ = true;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        for (pa_time_event** timer : {&freewheelTimer_, &retryTimer_}) {
            if (*timer) api->time_free(*timer);
            *timer = nullptr;
        }
        closeStream();
        closeContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void PulseOutput::closeStream() {
    if (!stream_) return;
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseOutput::closeContext() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    asking_ = false;
}

void PulseOutput::onContextState(pa_context* context, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->started_ && context == self->context_ && !self->closing_) {
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            self->lost();
        } else if (state == PA_CONTEXT_READY && !self->stream_) {
            self->askServer();
        }
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (self->started_ && stream == self->stream_ && !self->closing_) {
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            self->lost();
        } else if (state == PA_STREAM_READY && self->retryTimer_) {
            // Found again: the server asks for audio from here on.
            pa_threaded_mainloop_get_api(self->loop_)->time_free(self->retryTimer_);
            self->retryTimer_ = nullptr;
            ++self->reconnects_;
            self->followSuspension(true);
        }
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::onWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseOutput*>(self)->write(bytes);
}

void PulseOutput::onUnderflow(pa_stream*, void* self) {
    static_cast<PulseOutput*>(self)->underflow();
}

void PulseOutput::onSuspended(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseOutput*>(data);
    if (stream != self->stream_ || self->closing_) return;
    self->followSuspension(true);
}

// On a ready stream: a suspended sink plays nothing, so the freewheel keeps
// time; a sink that resumes gets at once what the server asked for meanwhile
// (`writeOwed`). A server asks again only when it has played something, so a
// request it made while suspended (a stream made on a suspended sink gets
// only that one) would otherwise wait for ever.
void PulseOutput::followSuspension(bool writeOwed) {
    lastRequest_ = 0;
    if (pa_stream_is_suspended(stream_) > 0) {
        playing_ = false;
        startFreewheel();
        return;
    }
    freewheelFrom_ = -1;
    playing_ = true;
    if (!writeOwed) return;
    const std::size_t owed = pa_stream_writable_size(stream_);
    if (owed != static_cast<std::size_t>(-1) && owed > 0) write(owed);
}

// Renders what the server asked for, straight into the server's memory.
void PulseOutput::write(std::size_t bytes) {
    if (!raised_) {
        raised_ = true;
        realtime_ = static_cast<int>(RaiseToRealtime());
    }
    // A request that arrives while the sink is suspended waits: the freewheel
    // keeps time, and the resume writes what is owed (followSuspension).
    if (pa_stream_is_suspended(stream_) > 0) return;
    // Audio the server asks for is audio it plays: no more rendering into
    // nothing alongside.
    freewheelFrom_ = -1;
    const pa_usec_t asked = pa_rtclock_now();
    // Waits that begin in a stream's first second are left out: the second
    // request of a new stream can come seconds after the first fill.
    if (lastRequest_ == 0) {
        firstRequest_ = asked;
    } else if (lastRequest_ - firstRequest_ > 1000000) {
        KeepLongest(longestWaitUs_, asked - lastRequest_);
    }
    lastRequest_ = asked;
    settle();
    if (pipeWire_) {
        // What the server asks beyond the part of its buffer kept queued is
        // left owing: it asks again for no more than it has played.
        const std::uint32_t tlength = pa_stream_get_buffer_attr(stream_)->tlength;
        const std::uint32_t queued = queuedBytesFor(bufferFrames_.load());
        const std::size_t owing = tlength > queued ? tlength - queued : 0;
        bytes = bytes > owing ? bytes - owing : 0;
    }
    renderToServer(bytes);
    KeepLongest(longestRenderUs_, pa_rtclock_now() - asked);
}

// Renders `bytes` of audio straight into the server's memory.
void PulseOutput::renderToServer(std::size_t bytes) {
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return;
        const std::size_t frames = std::min(size, bytes) / kFrameBytes;
        if (frames == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        RenderInterleaved(render_, static_cast<float*>(data), static_cast<int>(frames));
        if (pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) <
            0) {
            return;
        }
        bytes -= frames * kFrameBytes;
    }
}

// The server ran dry. Once may be a passing stall of the machine; again soon
// after, and the buffer is too short for this machine: half again, so that a
// few underruns at most reach a buffer that holds.
void PulseOutput::underflow() {
    ++underruns_;
    // PipeWire's service plays nothing more, and so asks for nothing more,
    // until it holds a whole period again; what was left owing can be short
    // of that, so it is paid now. The stream comes back to half its buffer
    // within a few requests.
    if (pipeWire_ && stream_ && pa_stream_is_suspended(stream_) <= 0) {
        const std::size_t owed = pa_stream_writable_size(stream_);
        if (owed != static_cast<std::size_t>(-1)) renderToServer(owed);
    }
    const double now = nowSeconds();
    const bool recurred = now - lastUnderrun_ < options_.recurSeconds;
    lastUnderrun_ = now;
    if (!recurred) return;
    const double current = static_cast<double>(bufferFrames_.load()) / sampleRate_;
    const double next = std::min(current * 1.5, options_.maxLatencySeconds);
    if (next > current) resize(next);
}

// After a quiet spell the buffer comes a step back toward the one asked for.
void PulseOutput::settle() {
    const std::uint32_t targetFrames =
        bufferFor(options_.latencySeconds, sampleRate_).tlength / kFrameBytes;
    const auto target = static_cast<double>(targetFrames);
    const auto current = static_cast<double>(bufferFrames_.load());
    if (current <= target) return;
    const double now = nowSeconds();
    if (now - lastUnderrun_ < options_.quietSeconds || now - lastResize_ < options_.quietSeconds) {
        return;
    }
    resize(std::max(target, current / 1.5) / sampleRate_);
}

void PulseOutput::resize(double seconds) {
    const pa_buffer_attr attr = attrFor(seconds);
    bufferFrames_ = static_cast<int>(attr.tlength / kFrameBytes);
    lastResize_ = nowSeconds();
    if (!stream_) return;
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
}

// A timer on libpulse's loop that calls `Fire` on this output; it waits
// until arm() sets it.
template <void (PulseOutput::*Fire)()>
pa_time_event* PulseOutput::newTimer() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    return api->time_new(
        api, nullptr,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            (static_cast<PulseOutput*>(self)->*Fire)();
        },
        this);
}

// The server went away: keep the synthesizer going in real time and look for
// the server again.
void PulseOutput::lost() {
    playing_ = false;
    lastRequest_ = 0;
    closeStream();
    closeContext();
    startFreewheel();
    if (!retryTimer_) {
        retryTimer_ = newTimer<&PulseOutput::retry>();
        arm(retryTimer_, options_.reconnectSeconds);
    }
}

// A fresh connection each time: one still connecting from the last try is
// dropped, as a server that takes that long is not back yet.
void PulseOutput::retry() {
    arm(retryTimer_, options_.reconnectSeconds);
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY && stream_) return;
    closeStream();
    closeContext();
    if (!newContext()) closeContext();
}

void PulseOutput::arm(pa_time_event* event, double seconds) {
    if (!event) return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(seconds * 1e6));
    pa_threaded_mainloop_get_api(loop_)->time_restart(event, &when);
}

void PulseOutput::startFreewheel() {
    if (freewheelFrom_ >= 0) return;
    freewheelFrom_ = nowSeconds();
    freewheelFrames_ = 0;
    if (!freewheelTimer_) freewheelTimer_ = newTimer<&PulseOutput::freewheel>();
    arm(freewheelTimer_, kFreewheelTickSeconds);
}

// Renders into nothing as much as the clock has moved on since the last tick.
void PulseOutput::freewheel() {
    if (freewheelFrom_ < 0) return;
    arm(freewheelTimer_, kFreewheelTickSeconds);
    const auto due =
        static_cast<long long>((nowSeconds() - freewheelFrom_) * static_cast<double>(sampleRate_));
    const auto catchUp = static_cast<long long>(kFreewheelCatchUpSeconds * sampleRate_);
    if (due - freewheelFrames_ > catchUp) freewheelFrames_ = due - catchUp;
    while (freewheelFrames_ < due) {
        const auto frames =
            static_cast<int>(std::min<long long>(kScratchFrames, due - freewheelFrames_));
        RenderInterleaved(render_, scratch_.get(), frames);
        freewheelFrames_ += frames;
    }
}

std::string PulseOutput::describe() const {
    char text[240];
    std::snprintf(text, sizeof text,
                  "%s, buffer %.1f ms (asked %.1f ms), %d underruns, found again %d "
                  "times, %s; longest render %.1f ms, longest wait for a request %.1f ms",
                  pipeWire_.load() ? "PipeWire's PulseAudio service" : "PulseAudio",
                  1000.0 * bufferFrames_.load() / sampleRate_, 1000.0 * options_.latencySeconds,
                  underruns_.load(), reconnects_.load(), RealtimeName(realtime_.load()),
                  longestRenderUs_.load() / 1000.0, longestWaitUs_.load() / 1000.0);
    return text;
}

std::string PulseOutput::server() const {
    return pipeWire_.load() ? "PipeWire (PulseAudio)" : "PulseAudio";
}

double PulseOutput::latencySeconds() const {
    return static_cast<double>(bufferFrames_.load()) / sampleRate_;
}

}  // namespace orvane
