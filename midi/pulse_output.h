#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "midi/audio_output.h"
#include "platform/result.h"

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;

namespace orvane {

// Plays the synthesizer through a PulseAudio server (and so through
// PipeWire's PulseAudio service), feeding the server itself: the server asks
// for audio through libpulse's asynchronous API and the output renders just
// that much on the spot, on libpulse's own thread, raised to real-time where
// allowed. The buffer held in the server is `latency`; each time the server
// runs dry it grows by half, up to `maxLatency`, so a machine that cannot
// keep a short buffer filled soon plays without dropouts.
class PulseOutput final : public AudioOutput {
  public:
    struct Options {
        double latencySeconds = 0.020;
        double maxLatencySeconds = 0.120;
        // Empty: the default server (PULSE_SERVER, then the user's own).
        std::string server;
        // How long to wait for a server that does not answer.
        double connectTimeoutSeconds = 3.0;
    };

    // Fails when no server takes the stream.
    static Result<std::unique_ptr<PulseOutput>> Start(RenderAudio render, int sampleRate,
                                                      const Options& options);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    int underruns() const override { return underruns_.load(); }
    int bufferFrames() const override { return bufferFrames_.load(); }

  private:
    PulseOutput(RenderAudio render, int sampleRate, const Options& options);
    bool connect(std::string& error);
    bool waitUntilReady(std::string& error);
    void write(std::size_t bytes);
    void grow();

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);

    RenderAudio render_;
    int sampleRate_;
    Options options_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool raised_ = false;  // touched on libpulse's thread only
    std::atomic<int> underruns_{0};
    std::atomic<int> bufferFrames_{0};
};

}  // namespace orvane
