/*
 * Plays the synthesizer's rendered stereo float audio through PulseAudio on a threaded main loop.
 * Start builds the object, and connect creates the loop and context. waitUntilReady then sleeps on
 * the loop, woken by the state callbacks or a timer, until a playback stream is ready or something
 * fails. From then on, the server's write callback renders audio straight into the server's memory
 * on the loop thread. Each underflow grows the buffer by half, up to a maximum, and the destructor
 * removes the callbacks under the lock before it takes everything down.
 */
#include "midi/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Two interleaved float channels per frame: 8 bytes a frame.
constexpr std::size_t kFrameBytes = 2 * sizeof(float);

// The server asks for a quarter of the buffer at a time: small requests keep
// a note sent at once close to its moment, and three quarters stay queued
// while the output renders the next piece.
constexpr int kRequestsPerBuffer = 4;

std::uint32_t bytesFor(double seconds, int rate) {
    // Rounds to whole frames before scaling to bytes, so the byte count is always a multiple of a
    // frame: 0.02 s at 48000 Hz gives 960 frames, 7680 bytes.
    return static_cast<std::uint32_t>(std::lround(seconds * rate)) * kFrameBytes;
}

// Scoped lock of the threaded main loop. Callbacks run on the loop thread, so calls into the
// context or stream from any other thread hold it.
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
    // (uint32_t)-1 leaves maxlength, prebuf and fragsize to the server's defaults.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytesFor(seconds, rate);
    attr.prebuf = static_cast<std::uint32_t>(-1);  // start once the buffer is full
    // A quarter of tlength in whole frames, and at least 64 frames: 7680 bytes gives 960/4 = 240
    // frames, 1920 bytes, while a buffer of 100 frames gives 25, raised to 64.
    attr.minreq =
        std::max<std::uint32_t>(attr.tlength / kRequestsPerBuffer / kFrameBytes, 64) * kFrameBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return attr;
}

}  // namespace

PulseOutput::PulseOutput(RenderAudio render, int sampleRate, const Options& options)
    : render_(std::move(render)), sampleRate_(sampleRate), options_(options) {}

Result<std::unique_ptr<PulseOutput>> PulseOutput::Start(RenderAudio render, int sampleRate,
                                                        const Options& options) {
    // The object is made before connect, so the this pointer given to the callbacks stays put. A
    // failed connect destroys the half-built object, whose destructor frees what was made.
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
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "jp.veltrano.Orvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "orvane");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Orvane", props);
    pa_proplist_free(props);
    if (!context_) {
        error = "PulseAudio: no context";
        return false;
    }
    // Set before connecting so that no state change is missed; the callback only wakes the waiting
    // thread.
    pa_context_set_state_callback(context_, onContextState, this);
    // The lock is taken before the loop starts, so callbacks cannot run until waitUntilReady
    // waits, which releases it.
    LoopLock lock(loop_);
    // No server is started on our behalf: a desktop starts its own.
    if (pa_context_connect(context_, options_.server.empty() ? nullptr : options_.server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
        return false;
    }
    return waitUntilReady(error);
}

// Waits, with the loop locked, until the stream plays or something fails; a
// server that does not answer in time fails too.
bool PulseOutput::waitUntilReady(std::string& error) {
    bool timedOut = false;
    // The deadline is on PulseAudio's monotonic clock in microseconds: a timeout of 2.5 s adds
    // 2,500,000.
    const pa_usec_t deadline =
        pa_rtclock_now() + static_cast<pa_usec_t>(options_.connectTimeoutSeconds * 1e6);
    // The timer's data points at this stack struct; done() frees the timer on every return path,
    // so the callback never sees it after the function ends.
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
    const auto done = [&](bool ok) {
        // If the timer could not be made, timer is null and the loop waits with no deadline.
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        return ok;
    };
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
            return done(false);
        }
        // The stream is made once, on the first pass that finds the context ready; later passes
        // only watch its state.
        if (state == PA_CONTEXT_READY && !stream_) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate_),
                                      2};
            stream_ = pa_stream_new(context_, "Orvane", &spec, nullptr);
            if (!stream_) {
                error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
                return done(false);
            }
            pa_stream_set_state_callback(stream_, onStreamState, this);
            pa_stream_set_write_callback(stream_, onWrite, this);
            pa_stream_set_underflow_callback(stream_, onUnderflow, this);
            const pa_buffer_attr attr = bufferFor(options_.latencySeconds, sampleRate_);
            // bufferFrames_ keeps the target length in frames, which grow() scales from.
            bufferFrames_ = static_cast<int>(attr.tlength / kFrameBytes);
            // The buffer asked for is the whole latency, the server's own
            // included.
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
            if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
                error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
                return done(false);
            }
        }
        if (stream_) {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            if (s == PA_STREAM_READY) return done(true);
            if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) {
                error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
                return done(false);
            }
        }
        if (timedOut) {
            error = "PulseAudio: the server did not answer";
            return done(false);
        }
        // Releases the lock and sleeps until a state callback or the timer signals, then checks
        // every state again.
        pa_threaded_mainloop_wait(loop_);
    }
}

PulseOutput::~PulseOutput() {
    if (loop_) {
        {
            LoopLock lock(loop_);
            if (stream_) {
                pa_stream_set_write_callback(stream_, nullptr, nullptr);
                pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
            }
            if (context_) {
                pa_context_set_state_callback(context_, nullptr, nullptr);
                pa_context_disconnect(context_);
                pa_context_unref(context_);
            }
        }
        // Stopped after the lock is released: stopping waits for the loop thread, which needs the
        // lock to finish its turn.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    } else if (context_) {
        pa_context_unref(context_);
    }
}

void PulseOutput::onContextState(pa_context*, void* self) {
    // Both state callbacks only wake waitUntilReady, which reads the states itself.
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
}

void PulseOutput::onWrite(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseOutput*>(self)->write(bytes);
}

void PulseOutput::onUnderflow(pa_stream*, void* self) {
    static_cast<PulseOutput*>(self)->grow();
}

// Renders what the server asked for, straight into the server's memory.
void PulseOutput::write(std::size_t bytes) {
    // RaiseToRealtime is called once, on the loop thread, the first time the server asks for
    // audio.
    if (!raised_) {
        raised_ = true;
        RaiseToRealtime();
    }
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return;
        // Only whole frames are rendered: a request of 20 bytes gives 2 frames, 16 bytes, and the
        // loop ends with 4 bytes left over.
        const std::size_t frames = std::min(size, bytes) / kFrameBytes;
        // A buffer too small for one frame is given back unused rather than left open.
        if (frames == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        RenderInterleaved(render_, static_cast<float*>(data), static_cast<int>(frames));
        // The memory is the server's own from begin_write, so no free callback is passed;
        // PA_SEEK_RELATIVE appends after what was last written.
        if (pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) <
            0) {
            return;
        }
        bytes -= frames * kFrameBytes;
    }
}

// The server ran dry: the buffer was too short for this machine. Half again,
// so that a few underruns at most reach a buffer that holds.
void PulseOutput::grow() {
    // Runs in the underflow callback on the loop thread, where the loop lock is held.
    ++underruns_;
    const double now = static_cast<double>(bufferFrames_.load()) / sampleRate_;
    // Example: 0.05 s becomes 0.075 s, then 0.1125 s, and so on up to maxLatencySeconds; at the
    // cap, next equals now.
    const double next = std::min(now * 1.5, options_.maxLatencySeconds);
    // Stops at the cap, where next is no longer above now; a NaN stops here as well.
    if (!(next > now)) return;
    const pa_buffer_attr attr = bufferFor(next, sampleRate_);
    bufferFrames_ = static_cast<int>(attr.tlength / kFrameBytes);
    // No completion callback is given: the operation is released at once, and the new length takes
    // effect whenever the server applies it.
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) {
        pa_operation_unref(op);
    }
}

}  // namespace orvane
