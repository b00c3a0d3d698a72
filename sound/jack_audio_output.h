#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"
#include "sound/audio_output.h"

typedef struct _jack_port jack_port_t;

namespace orvane {

class JackClient;

// Plays the synthesizer through a JACK server (or PipeWire's JACK) on the
// audio ports "left" and "right" of the program's own client "Orvane",
// rendered in that client's process callback, straight into JACK's buffers,
// at the server's rate and period.
class JackAudioOutput final : public AudioOutput {
  public:
    struct Options {
        // Connects the ports to the system's first two playback ports.
        bool connect = true;
    };

    // Registers the ports; nothing renders until start(). Fails when no
    // server runs (never starts one).
    static Result<std::unique_ptr<JackAudioOutput>> Open(const Options& options);
    ~JackAudioOutput() override;
    JackAudioOutput(const JackAudioOutput&) = delete;
    JackAudioOutput& operator=(const JackAudioOutput&) = delete;

    // Told on the process thread just before each render: how long ago, by
    // the server's clock, the period that the next frame begins started.
    using PeriodAge = std::function<void(double seconds)>;

    // Renders through `render` from the next period on, telling `age` first,
    // and connects the ports. Once only.
    void start(RenderAudio render, PeriodAge age = nullptr);

    int bufferFrames() const override;
    std::string describe() const override;
    std::string server() const override { return "JACK"; }
    double latencySeconds() const override;
    int sampleRate() const;
    std::string leftName() const;
    std::string rightName() const;

  private:
    class Render;
    JackAudioOutput(std::shared_ptr<JackClient> client, const Options& options);
    void connectToPlayback();

    std::shared_ptr<JackClient> client_;
    Options options_;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    std::unique_ptr<Render> render_;
};

}  // namespace orvane
