#include "sound/pipewire_output.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <sched.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/result.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane {
namespace {

constexpr int kChannels = 2;
constexpr std::uint32_t kFrameBytes = kChannels * sizeof(float);
// Freewheeling renders in pieces of this many frames, every tick.
constexpr int kScratchFrames = 1024;
constexpr double kFreewheelTickSeconds = 0.010;
// A stream that has had no cycle for this long is not played: its server is
// away, its sink suspended, or the graph stands still. The longest cycle a
// graph runs (8192 frames at 48 kHz) is 171 ms; a stall of the machine that
// holds the graph longer than this is caught up by the freewheel too.
constexpr double kIdleSeconds = 0.200;
// After a long pause of the whole machine, no more than this is caught up.
constexpr double kFreewheelCatchUpSeconds = 0.25;

std::uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

double nowSeconds() {
    return static_cast<double>(monotonicNs()) / 1e9;
}

void KeepLongest(std::atomic<int>& longest, std::uint64_t us) {
    const int value = static_cast<int>(std::min<std::uint64_t>(us, 1u << 30));
    if (value > longest.load(std::memory_order_relaxed)) {
        longest.store(value, std::memory_order_relaxed);
    }
}

// The socket a PipeWire client connects to for `remote`, as libpipewire
// finds it: an absolute path as it is, a name in the runtime folder.
std::string socketPath(const std::string& remote) {
    std::string name = remote;
    if (name.empty()) {
        const char* env = std::getenv("PIPEWIRE_REMOTE");
        name = env && *env ? env : "pipewire-0";
    }
    if (name.front() == '/') return name;
    for (const char* var : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        if (const char* dir = std::getenv(var); dir && *dir) return std::string(dir) + "/" + name;
    }
    return {};
}

void initOnce() {
    static const bool done = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

int parseRate(const char* value) {
    return value ? std::atoi(value) : 0;
}

}  // namespace

// The listeners PipeWire calls back through, kept in one place so their
// hooks live as long as the output.
struct PipeWireOutput::Hooks {
    pw_stream_events stream{};
    pw_core_events core{};
    pw_registry_events registry{};
    pw_metadata_events metadata{};
    spa_hook streamHook{};
    spa_hook coreHook{};
    spa_hook registryHook{};
    spa_hook metadataHook{};
};

class PipeWireOutput::Lock {
  public:
    explicit Lock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Lock() { pw_thread_loop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pw_thread_loop* loop_;
};

bool PipeWireOutput::ServerAnswers(const std::string& remote) {
    const std::string path = socketPath(remote);
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

PipeWireOutput::PipeWireOutput(const Options& options)
    : options_(options),
      hooks_(std::make_unique<Hooks>()),
      scratch_(new float[2 * kScratchFrames]) {
    hooks_->stream.version = PW_VERSION_STREAM_EVENTS;
    hooks_->stream.process = onProcess;
    hooks_->stream.io_changed = onIoChanged;
    hooks_->stream.state_changed = [](void* self, pw_stream_state old, pw_stream_state state,
                                      const char* error) {
        onStateChanged(self, old, state, error);
    };
    hooks_->core.version = PW_VERSION_CORE_EVENTS;
    hooks_->core.error = onCoreError;
    hooks_->core.done = onCoreDone;
    hooks_->core.info = [](void* data, const pw_core_info* info) {
        auto* self = static_cast<PipeWireOutput*>(data);
        if (info && info->name && info->version) {
            self->serverName_ = std::string(info->name) + " " + info->version;
        }
    };
    hooks_->registry.version = PW_VERSION_REGISTRY_EVENTS;
    hooks_->registry.global = onGlobal;
    hooks_->metadata.version = PW_VERSION_METADATA_EVENTS;
    hooks_->metadata.property = onSetting;
}

Result<std::unique_ptr<PipeWireOutput>> PipeWireOutput::Open(const Options& options) {
    initOnce();
    std::unique_ptr<PipeWireOutput> output(new PipeWireOutput(options));
    output->loop_ = pw_thread_loop_new("orvane-pipewire", nullptr);
    if (!output->loop_) return Status::Failed("PipeWire: no main loop");
    // On PipeWire 0.3 a client loads the real-time module itself: this
    // configuration does, and so raises the data thread that renders.
    output->context_ =
        pw_context_new(pw_thread_loop_get_loop(output->loop_),
                       pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME,
                                         "Orvane", PW_KEY_APP_ID, "jp.veltrano.Orvane",
                                         PW_KEY_APP_ICON_NAME, "orvane", nullptr),
                       0);
    if (!output->context_) return Status::Failed("PipeWire: no context");
    if (pw_thread_loop_start(output->loop_) < 0) return Status::Failed("PipeWire: no thread");
    Lock lock(output->loop_);
    if (!output->connectCore()) {
        return Status::Failed(std::string("PipeWire: no server answers (") + std::strerror(errno) +
                              ")");
    }
    std::string error;
    if (!output->learnRate(error)) return Status::Failed(error);
    return output;
}

// A connection to the server, with the loop locked; false when none answers.
bool PipeWireOutput::connectCore() {
    pw_properties* props = nullptr;
    if (!options_.remote.empty()) {
        props = pw_properties_new(PW_KEY_REMOTE_NAME, options_.remote.c_str(), nullptr);
    }
    core_ = pw_context_connect(context_, props, 0);
    if (!core_) return false;
    pw_core_add_listener(core_, &hooks_->coreHook, &hooks_->core, this);
    return true;
}

// The graph's rate from the server's "settings" (its forced rate while one
// is forced), with the loop locked. A server that keeps no settings runs at
// PipeWire's default, 48 kHz.
bool PipeWireOutput::learnRate(std::string& error) {
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (!registry_) {
        error = "PipeWire: no registry";
        return false;
    }
    pw_registry_add_listener(registry_, &hooks_->registryHook, &hooks_->registry, this);
    // Two round trips: the first brings the registry's globals (and binds the
    // settings), the second the settings' values.
    for (int trip = 0; trip < 2; ++trip) {
        synced_ = false;
        syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
        const double deadline = nowSeconds() + options_.connectTimeoutSeconds;
        while (!synced_) {
            if (lostServer_) {
                error = "PipeWire: the server went away";
                return false;
            }
            if (nowSeconds() > deadline) {
                error = "PipeWire: the server did not answer";
                return false;
            }
            pw_thread_loop_timed_wait(loop_, 1);
        }
    }
    sampleRate_ = forcedRate_ > 0 ? forcedRate_ : clockRate_ > 0 ? clockRate_ : kLatencyRate;
    if (settings_) {
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(settings_));
        settings_ = nullptr;
    }
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
    return true;
}

void PipeWireOutput::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                              std::uint32_t, const spa_dict* props) {
    auto* self = static_cast<PipeWireOutput*>(data);
    if (self->settings_ || std::strcmp(type, PW_TYPE_INTERFACE_Metadata) != 0 || !props) return;
    const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
    if (!name || std::strcmp(name, "settings") != 0) return;
    self->settings_ = static_cast<pw_metadata*>(
        pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (self->settings_) {
        pw_metadata_add_listener(self->settings_, &self->hooks_->metadataHook,
                                 &self->hooks_->metadata, self);
    }
}

int PipeWireOutput::onSetting(void* data, std::uint32_t subject, const char* key, const char*,
                              const char* value) {
    auto* self = static_cast<PipeWireOutput*>(data);
    if (subject != PW_ID_CORE || !key) return 0;
    if (std::strcmp(key, "clock.rate") == 0) self->clockRate_ = parseRate(value);
    if (std::strcmp(key, "clock.force-rate") == 0) self->forcedRate_ = parseRate(value);
    return 0;
}

void PipeWireOutput::onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<PipeWireOutput*>(data);
    if (id == PW_ID_CORE && seq == self->syncSeq_) {
        self->synced_ = true;
        pw_thread_loop_signal(self->loop_, false);
    }
}

void PipeWireOutput::onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto* self = static_cast<PipeWireOutput*>(data);
    // A broken pipe to the server itself: it went away.
    if (id == PW_ID_CORE && res == -EPIPE) {
        self->lostServer_ = true;
        pw_thread_loop_signal(self->loop_, false);
        if (!self->closing_ && self->render_) self->lost();
    }
}

Status PipeWireOutput::start(RenderAudio render) {
    Lock lock(loop_);
    render_ = std::move(render);
    retryTimer_ = pw_loop_add_timer(
        pw_thread_loop_get_loop(loop_),
        [](void* self, std::uint64_t) { static_cast<PipeWireOutput*>(self)->retry(); }, this);
    freewheelTimer_ = pw_loop_add_timer(
        pw_thread_loop_get_loop(loop_),
        [](void* self, std::uint64_t) { static_cast<PipeWireOutput*>(self)->freewheel(); }, this);
    if (!newStream()) {
        closeStream();
        return Status::Failed("PipeWire: the server refused the stream");
    }
    // Watches the graph's cycles from now on: while none comes, the
    // synthesizer keeps time on its own.
    freewheelFrom_ = nowSeconds();
    armTimer(freewheelTimer_, kFreewheelTickSeconds, true);
    return {};
}

std::string PipeWireOutput::nodeLatency() const {
    return std::to_string(options_.latencyFrames) + "/" + std::to_string(kLatencyRate);
}

// The playback stream, connecting, with the loop locked.
bool PipeWireOutput::newStream() {
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_NODE_NAME, "Orvane", PW_KEY_NODE_DESCRIPTION, "Orvane", PW_KEY_MEDIA_NAME, "Orvane",
        PW_KEY_APP_NAME, "Orvane", PW_KEY_NODE_LATENCY, nodeLatency().c_str(), nullptr);
    stream_ = pw_stream_new(core_, "Orvane", props);
    if (!stream_) return false;
    pw_stream_add_listener(stream_, &hooks_->streamHook, &hooks_->stream, this);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = static_cast<std::uint32_t>(sampleRate_);
    info.channels = kChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    std::uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    restartWatch_ = true;
    return pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) >= 0;
}

PipeWireOutput::~PipeWireOutput() {
    if (!loop_) return;
    {
        Lock lock(loop_);
        closing_ = true;
        for (spa_source** timer : {&retryTimer_, &freewheelTimer_}) {
            if (*timer) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), *timer);
            *timer = nullptr;
        }
        closeStream();
        closeCore();
    }
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

// Once destroyed, the stream's process callback runs no more: PipeWire takes
// it off the data thread first.
void PipeWireOutput::closeStream() {
    if (!stream_) return;
    spa_hook_remove(&hooks_->streamHook);
    pw_stream_destroy(stream_);
    stream_ = nullptr;
    position_ = nullptr;
}

void PipeWireOutput::closeCore() {
    if (settings_) {
        spa_hook_remove(&hooks_->metadataHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(settings_));
        settings_ = nullptr;
    }
    if (registry_) {
        spa_hook_remove(&hooks_->registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
    if (!core_) return;
    spa_hook_remove(&hooks_->coreHook);
    pw_core_disconnect(core_);
    core_ = nullptr;
}

void PipeWireOutput::onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t) {
    if (id == SPA_IO_Position) {
        static_cast<PipeWireOutput*>(data)->position_ = static_cast<spa_io_position*>(area);
    }
}

void PipeWireOutput::onStateChanged(void* data, int, int state, const char*) {
    auto* self = static_cast<PipeWireOutput*>(data);
    if (!self->closing_) self->stateChanged(state, nullptr);
}

// On the loop's thread. Whether the stream plays is the freewheel's to see:
// a suspended sink stops the cycles without a word to the stream.
void PipeWireOutput::stateChanged(int state, const char*) {
    switch (static_cast<pw_stream_state>(state)) {
        case PW_STREAM_STATE_PAUSED:
        case PW_STREAM_STATE_STREAMING:
            // Connected: a server that had gone is back, whether or not a
            // sink plays the stream yet.
            if (lostServer_) {
                lostServer_ = false;
                ++reconnects_;
                armTimer(retryTimer_, 0, false);
            }
            restartWatch_ = true;
            break;
        case PW_STREAM_STATE_ERROR:
            lost();
            break;
        default:
            break;
    }
}

// The server went away, or refused the stream: look for the server again
// (the freewheel keeps the synthesizer going meanwhile).
void PipeWireOutput::lost() {
    lostServer_ = true;
    // The connection goes from the timer, not from inside its own callback.
    armTimer(retryTimer_, 0.001, false);
}

// Drops what is left of the last connection, then tries a fresh one; tries
// again every reconnectSeconds until the server takes the stream.
void PipeWireOutput::retry() {
    if (closing_ || !lostServer_) return;
    armTimer(retryTimer_, options_.reconnectSeconds, false);
    closeStream();
    closeCore();
    if (!ServerAnswers(options_.remote) || !connectCore()) return;
    if (!newStream()) {
        closeStream();
        closeCore();
    }
}

// A one-shot (or repeating) timer on the loop; 0 seconds disarms it.
void PipeWireOutput::armTimer(spa_source* timer, double seconds, bool repeat) {
    if (!timer) return;
    timespec value{};
    timespec interval{};
    const auto ns = static_cast<long long>(seconds * 1e9);
    value.tv_sec = static_cast<time_t>(ns / 1000000000);
    value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (repeat) interval = value;
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer, &value,
                         repeat ? &interval : nullptr, false);
}

// Every tick: while the graph runs the stream, nothing; once it has had no
// cycle for a while, renders into nothing as much as the clock has moved on
// since its last cycle, so every message is still taken and every note still
// ends, and the stream starts afresh when the graph runs it again.
void PipeWireOutput::freewheel() {
    if (!render_) return;
    const double now = nowSeconds();
    const double lastCycle = static_cast<double>(lastCycleNs_.load()) / 1e9;
    if (now - lastCycle < kIdleSeconds) {
        freewheelFrom_ = -1;
        return;
    }
    playing_ = false;
    if (freewheelFrom_ < 0) {
        freewheelFrom_ = std::max(lastCycle, now - kIdleSeconds);
        freewheelFrames_ = 0;
    }
    const auto due =
        static_cast<long long>((now - freewheelFrom_) * static_cast<double>(sampleRate_));
    const auto catchUp = static_cast<long long>(kFreewheelCatchUpSeconds * sampleRate_);
    if (due - freewheelFrames_ > catchUp) freewheelFrames_ = due - catchUp;
    while (freewheelFrames_ < due) {
        const auto frames =
            static_cast<int>(std::min<long long>(kScratchFrames, due - freewheelFrames_));
        // The data thread has it: the stream plays again, and keeps time.
        if (!renderInto(scratch_.get(), frames)) return;
        freewheelFrames_ += frames;
    }
}

// Renders unless the other side renders right now; never waits.
bool PipeWireOutput::renderInto(float* data, int frames) {
    if (rendering_.exchange(true, std::memory_order_acquire)) return false;
    RenderInterleaved(render_, data, frames);
    rendering_.store(false, std::memory_order_release);
    return true;
}

void PipeWireOutput::onProcess(void* self) {
    static_cast<PipeWireOutput*>(self)->process();
}

// On PipeWire's data thread, once a cycle: exactly the frames the buffer asks
// for. No lock, no allocation.
void PipeWireOutput::process() {
    const std::uint64_t started = monotonicNs();
    lastCycleNs_.store(started, std::memory_order_relaxed);
    playing_.store(true, std::memory_order_relaxed);
    if (!raised_) raiseThread();
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (!buffer) {
        missedCycles_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    spa_data& data = buffer->buffer->datas[0];
    if (!data.data) {
        pw_stream_queue_buffer(stream_, buffer);
        return;
    }
    std::uint32_t frames = data.maxsize / kFrameBytes;
    if (buffer->requested > 0) frames = std::min<std::uint32_t>(frames, buffer->requested);
    auto* samples = static_cast<float*>(data.data);
    if (!renderInto(samples, static_cast<int>(frames))) {
        std::fill(samples, samples + static_cast<std::size_t>(frames) * kChannels, 0.0f);
    }
    data.chunk->offset = 0;
    data.chunk->stride = kFrameBytes;
    data.chunk->size = frames * kFrameBytes;
    pw_stream_queue_buffer(stream_, buffer);
    watchCycle(started);
}

// The first cycle's thread is the data thread: PipeWire's real-time module
// has raised it where it could; elsewhere RealtimeKit may.
void PipeWireOutput::raiseThread() {
    raised_ = true;
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        alreadyRealtime_ = true;
        realtime_ = static_cast<int>(Realtime::Direct);
    } else {
        realtime_ = static_cast<int>(RaiseToRealtime());
    }
}

// Counts what the graph played without this stream: a cycle that never
// reached the callback, or a render longer than its cycle.
void PipeWireOutput::watchCycle(std::uint64_t startNs) {
    const spa_io_position* position = position_.load(std::memory_order_acquire);
    if (!position) return;
    const spa_io_clock& clock = position->clock;
    const int rate = static_cast<int>(clock.rate.denom);
    quantum_.store(static_cast<int>(clock.duration), std::memory_order_relaxed);
    const bool sameClock = clock.id == lastClockId_ && rate == graphRate_.load();
    if (restartWatch_.exchange(false) || !sameClock) {
        nextPosition_ = 0;
    } else if (nextPosition_ != 0 && clock.position > nextPosition_) {
        missedCycles_.fetch_add(1, std::memory_order_relaxed);
    }
    lastClockId_ = clock.id;
    graphRate_.store(rate, std::memory_order_relaxed);
    nextPosition_ = clock.position + clock.duration;
    const std::uint64_t tookUs = (monotonicNs() - startNs) / 1000;
    KeepLongest(longestRenderUs_, tookUs);
    if (rate > 0 && tookUs * static_cast<std::uint64_t>(rate) > clock.duration * 1000000u) {
        lateRenders_.fetch_add(1, std::memory_order_relaxed);
    }
}

double PipeWireOutput::latencySeconds() const {
    const int rate = graphRate_.load();
    const int quantum = quantum_.load();
    if (rate > 0 && quantum > 0) return static_cast<double>(quantum) / rate;
    return static_cast<double>(options_.latencyFrames) / kLatencyRate;
}

std::string PipeWireOutput::describe() const {
    std::string server;
    {
        Lock lock(loop_);
        server = serverName_;
    }
    const int graphRate = graphRate_.load();
    const int raised = realtime_.load();
    const char* realtime = alreadyRealtime_.load() ? "real-time (PipeWire's module)"
                           : raised == kNoCycleYet ? "no cycle yet"
                                                   : RealtimeName(raised);
    char text[400];
    std::snprintf(text, sizeof text,
                  "PipeWire natively (%s), node latency %s (%.1f ms), cycle %d frames at %d Hz, "
                  "stream at %d Hz, %d underruns (%d cycles missed, %d renders longer than their "
                  "cycle), found again %d times, %s; longest render %.1f ms",
                  server.empty() ? "server" : server.c_str(), nodeLatency().c_str(),
                  1000.0 * options_.latencyFrames / kLatencyRate, quantum_.load(),
                  graphRate > 0 ? graphRate : sampleRate_, sampleRate_, underruns(),
                  missedCycles_.load(), lateRenders_.load(), reconnects_.load(), realtime,
                  longestRenderUs_.load() / 1000.0);
    return text;
}

}  // namespace orvane
