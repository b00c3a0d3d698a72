#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/result.h"
#include "sound/audio_output.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_metadata;
struct pw_stream;
struct spa_source;
struct spa_io_position;
struct spa_dict;

namespace orvane {

// Plays the synthesizer as a native client of a PipeWire graph: a playback
// stream "Orvane" of float stereo at the rate the graph ran at when the
// output was opened, rendered in the stream's process callback on PipeWire's
// real-time data thread, exactly as many frames as each cycle asks for. The
// node asks the graph for a short cycle (node latency); the graph may run
// shorter still for another client.
//
// A graph that changes its rate later resamples the stream in PipeWire's own
// converter, so the pitch stays. Named no target, the stream follows the
// session's default sink. A server that goes away, or a graph that stops
// running the stream (a suspended sink), does not stop the synthesizer:
// while no cycle comes the output renders it in real time into nothing, so
// every message is still taken and every note still ends, and no stale burst
// plays later. It reconnects by itself when the server is back.
class PipeWireOutput final : public AudioOutput {
  public:
    // The cycle asked of the graph unless the person chose another latency:
    // one graph cycle of 256 frames at 48 kHz.
    static constexpr int kLatencyRate = 48000;
    static constexpr int kDefaultLatencyFrames = 256;

    struct Options {
        // The node latency asked of the graph, in frames at kLatencyRate.
        int latencyFrames = kDefaultLatencyFrames;
        // Empty: the session's server (PIPEWIRE_REMOTE, else "pipewire-0").
        std::string remote;
        // How long to wait for a server that does not answer.
        double connectTimeoutSeconds = 3.0;
        // How often to try a server that went away.
        double reconnectSeconds = 0.5;
    };

    // Whether a PipeWire daemon answers on the socket of `remote` (empty:
    // the session's). Cheap: one connect on a local socket.
    static bool ServerAnswers(const std::string& remote = {});

    // Connects to the server and learns the graph's rate; nothing renders
    // until start(). Fails when no server answers (never starts one).
    static Result<std::unique_ptr<PipeWireOutput>> Open(const Options& options);
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    // Makes the stream and renders through `render` from its first cycle on.
    // Once only. Fails when the server refuses the stream.
    Status start(RenderAudio render);

    // The stream's rate: the graph's when the output was opened.
    int sampleRate() const { return sampleRate_; }
    // The frames of the graph's cycle now (0 before the first).
    int bufferFrames() const override { return quantum_.load(); }
    // Cycles the graph ran without this stream's audio, and renders that
    // took longer than their cycle.
    int underruns() const override { return missedCycles_.load() + lateRenders_.load(); }
    int missedCycles() const { return missedCycles_.load(); }
    int lateRenders() const { return lateRenders_.load(); }
    // Whether the graph takes the audio now (false while the server is away
    // or the stream paused), and how often the output found the server again.
    bool playing() const { return playing_.load(); }
    int reconnects() const { return reconnects_.load(); }
    // The node latency asked of the graph, as PipeWire reads it ("256/48000").
    std::string nodeLatency() const;
    std::string describe() const override;
    std::string server() const override { return "PipeWire"; }
    // The graph's cycle now, or the one asked for before the first.
    double latencySeconds() const override;

  private:
    class Lock;
    explicit PipeWireOutput(const Options& options);
    bool connectCore();
    bool learnRate(std::string& error);
    bool newStream();
    void closeStream();
    void closeCore();
    void process();
    void stateChanged(int state, const char* error);
    void lost();
    void retry();
    void freewheel();
    void armTimer(spa_source* timer, double seconds, bool repeat);
    bool renderInto(float* data, int frames);
    void raiseThread();
    void watchCycle(std::uint64_t startNs);

    static void onProcess(void* self);
    static void onStateChanged(void* self, int old, int state, const char* error);
    static void onIoChanged(void* self, std::uint32_t id, void* area, std::uint32_t size);
    static void onCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
    static void onCoreDone(void* self, std::uint32_t id, int seq);
    static void onGlobal(void* self, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static int onSetting(void* self, std::uint32_t subject, const char* key, const char* type,
                         const char* value);

    Options options_;
    RenderAudio render_;
    int sampleRate_ = kLatencyRate;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    // Touched on the loop's thread only, or with the loop locked.
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_metadata* settings_ = nullptr;
    pw_stream* stream_ = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks_;
    spa_source* retryTimer_ = nullptr;
    spa_source* freewheelTimer_ = nullptr;
    int syncSeq_ = -1;
    bool synced_ = false;
    bool closing_ = false;
    bool lostServer_ = false;  // since the last loss, not yet found again
    int clockRate_ = 0;        // the settings' "clock.rate"
    int forcedRate_ = 0;       // the settings' "clock.force-rate"
    std::string serverName_;
    double freewheelFrom_ = -1;  // seconds; < 0: not freewheeling
    long long freewheelFrames_ = 0;
    std::unique_ptr<float[]> scratch_;
    // Only one thread renders at a time: the data thread's process callback,
    // or the freewheel while the stream does not play. Neither waits for the
    // other; whoever finds it taken skips that piece.
    std::atomic<bool> rendering_{false};
    // Set by PipeWire before the stream's first cycle.
    std::atomic<spa_io_position*> position_{nullptr};
    // On the data thread only.
    bool raised_ = false;
    std::uint64_t nextPosition_ = 0;  // where the next cycle should start; 0: unknown
    std::uint32_t lastClockId_ = 0;
    std::atomic<bool> restartWatch_{true};
    std::atomic<std::uint64_t> lastCycleNs_{0};  // when the last cycle began
    std::atomic<int> quantum_{0};
    std::atomic<int> graphRate_{0};
    std::atomic<int> missedCycles_{0};
    std::atomic<int> lateRenders_{0};
    std::atomic<int> longestRenderUs_{0};
    std::atomic<bool> playing_{false};
    std::atomic<int> reconnects_{0};
    // Real-time scheduling of the data thread: PipeWire's own module raised
    // it, or RaiseToRealtime did (a Realtime); unknown before the first cycle.
    std::atomic<bool> alreadyRealtime_{false};
    std::atomic<int> realtime_{kNoCycleYet};
    static constexpr int kNoCycleYet = -1;
};

}  // namespace orvane
