#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/result.h"
#include "sound/audio_output.h"

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;
typedef struct pa_time_event pa_time_event;
typedef struct pa_server_info pa_server_info;
typedef struct pa_buffer_attr pa_buffer_attr;

namespace orvane {

// Plays the synthesizer through a PulseAudio server (and so through
// PipeWire's PulseAudio service), feeding the server itself: the server asks
// for audio through libpulse's asynchronous API and the output renders just
// that much on the spot, on libpulse's own thread, raised to real-time where
// allowed.
//
// The buffer held in the server starts at `latency`, short enough to play
// live. It grows by half when the server runs dry again soon after it last
// did (the machine cannot keep it filled), up to `maxLatency`, and comes back
// a step toward `latency` after each quiet spell, so one stall of the machine
// does not slow the answer to the hand for the rest of the session.
//
// A server that goes away, restarts or suspends the sink does not stop the
// synthesizer: while nothing asks for audio the output renders it in real
// time into nothing, so every message is still taken and every note still
// ends, and no stale burst plays later. It reconnects by itself when the
// server is back.
class PulseOutput final : public AudioOutput {
  public:
    // The buffer first asked of the server: short enough that a note answers
    // the hand before a player hears it late. The output grows it on a
    // machine that cannot keep it filled, and brings it back after a quiet
    // spell.
    static constexpr double kDefaultLatencySeconds = 0.015;
    // However often the server runs dry, the buffer grows no further: past
    // this a note would answer the hand too late to play.
    static constexpr double kMaxLatencySeconds = 0.200;

    struct Options {
        double latencySeconds = kDefaultLatencySeconds;
        double maxLatencySeconds = kMaxLatencySeconds;
        // An underrun this soon after the last one grows the buffer.
        double recurSeconds = 10.0;
        // After this long without an underrun the buffer shrinks a step.
        double quietSeconds = 30.0;
        // Empty: the default server (PULSE_SERVER, then the user's own).
        std::string server;
        // How long to wait for a server that does not answer.
        double connectTimeoutSeconds = 3.0;
        // How often to try a server that went away.
        double reconnectSeconds = 0.5;
        // Treat the server as PipeWire's PulseAudio service, which holds the
        // buffer differently (see attrFor), whatever its name says.
        bool assumePipeWire = false;
    };

    // Fails when no server takes the stream.
    static Result<std::unique_ptr<PulseOutput>> Start(RenderAudio render, int sampleRate,
                                                      const Options& options);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    int underruns() const override { return underruns_.load(); }
    int bufferFrames() const override { return bufferFrames_.load(); }
    // Whether the server takes the audio now (false while it is away or has
    // suspended the sink), and how often the output found it again.
    bool playing() const { return playing_.load(); }
    int reconnects() const { return reconnects_.load(); }
    // The longest wait between two requests after the stream's first second
    // (the server or the machine stood still), in seconds.
    double longestWaitSeconds() const { return longestWaitUs_.load() / 1e6; }
    std::string describe() const override;
    std::string server() const override;
    double latencySeconds() const override;

  private:
    PulseOutput(RenderAudio render, int sampleRate, const Options& options);
    bool connect(std::string& error);
    bool newContext();
    bool askServer();
    bool newStream();
    pa_buffer_attr attrFor(double seconds) const;
    bool waitUntilReady(std::string& error);
    void write(std::size_t bytes);
    void renderToServer(std::size_t bytes);
    void underflow();
    void followSuspension(bool writeOwed);
    void resize(double seconds);
    void settle();
    void lost();
    void closeStream();
    void closeContext();
    void startFreewheel();
    void freewheel();
    template <void (PulseOutput::*Fire)()>
    pa_time_event* newTimer();
    void arm(pa_time_event* event, double seconds);
    void retry();

    static void onContextState(pa_context* context, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onSuspended(pa_stream* stream, void* self);

    RenderAudio render_;
    int sampleRate_;
    Options options_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Touched on libpulse's thread only (or with its loop locked).
    bool raised_ = false;
    bool started_ = false;  // the first stream played: later failures are losses
    bool closing_ = false;
    bool asking_ = false;         // which server it is, asked on a ready context
    bool streamFailed_ = false;   // the stream could not be made on the first connection
    double lastUnderrun_ = -1e9;  // seconds on libpulse's clock
    double lastResize_ = 0;
    double freewheelFrom_ = -1;  // seconds; < 0: not freewheeling
    long long freewheelFrames_ = 0;
    pa_time_event* freewheelTimer_ = nullptr;
    pa_time_event* retryTimer_ = nullptr;
    std::unique_ptr<float[]> scratch_;
    std::atomic<int> underruns_{0};
    std::atomic<int> bufferFrames_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> pipeWire_{false};
    std::atomic<int> reconnects_{0};
    std::atomic<int> realtime_{static_cast<int>(Realtime::None)};
    // For a person who wonders where a dropout came from: the longest render
    // (the synth was slow) and the longest wait between two requests while
    // playing (the server or the machine was), in microseconds.
    std::uint64_t lastRequest_ = 0;  // on libpulse's clock; 0: none while playing
    std::uint64_t firstRequest_ = 0;
    std::atomic<int> longestRenderUs_{0};
    std::atomic<int> longestWaitUs_{0};
};

}  // namespace orvane
