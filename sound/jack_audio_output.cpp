/*
 * Plays the synthesizer through JACK. Open acquires the shared client's audio slot and registers
 * two output ports; start attaches a Render part, whose process callback reports the period's age
 * and then renders straight into the ports' buffers, and may wire the ports to physical playback.
 * The destructor undoes this in order: disconnect, detach, unregister. Period and rate are asked
 * of the client on each call, so they follow the server.
 */
#include "sound/jack_audio_output.h"

#include <jack/jack.h>

#include "midi/jack_client.h"

namespace orvane {

class JackAudioOutput::Render final : public JackClient::Part {
  public:
    // The rate is read once here, so age_ keeps converting frames at the rate the client had when
    // start() ran.
    Render(RenderAudio render, PeriodAge age, jack_client_t* client, jack_port_t* left,
           jack_port_t* right)
        : render_(std::move(render)),
          age_(std::move(age)),
          client_(client),
          left_(left),
          right_(right),
          rate_(static_cast<double>(jack_get_sample_rate(client))) {}
    void process(jack_nframes_t frames) override {
        // Frames since the cycle began, divided by the rate, give seconds: 240 frames at 48000 Hz
        // tell age_ 0.005.
        if (age_) age_(static_cast<double>(jack_frames_since_cycle_start(client_)) / rate_);
        auto* left = static_cast<float*>(jack_port_get_buffer(left_, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(right_, frames));
        render_(left, right, 1, static_cast<int>(frames));
    }

  private:
    RenderAudio render_;
    PeriodAge age_;
    jack_client_t* client_;
    jack_port_t* left_;
    jack_port_t* right_;
    double rate_;
};

// Without a running server Acquire yields nothing and no output is built.
Result<std::unique_ptr<JackAudioOutput>> JackAudioOutput::Open(const Options& options) {
    std::shared_ptr<JackClient> client = JackClient::Acquire(JackClient::Slot::Audio);
    if (!client) return Status::Failed("JACK: no server is running");
    std::unique_ptr<JackAudioOutput> output(new JackAudioOutput(std::move(client), options));
    // When a port failed to register, returning the failure destroys the output, and the
    // destructor's null checks skip the missing port.
    if (!output->left_ || !output->right_) return Status::Failed("JACK: no audio ports");
    return output;
}

JackAudioOutput::JackAudioOutput(std::shared_ptr<JackClient> client, const Options& options)
    : client_(std::move(client)), options_(options) {
    jack_client_t* c = client_->handle();
    left_ = jack_port_register(c, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    right_ = jack_port_register(c, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
}

// The ports are disconnected before the callback lets go of them, so that
// nobody hears the last period again.
JackAudioOutput::~JackAudioOutput() {
    jack_client_t* c = client_->handle();
    for (jack_port_t* port : {left_, right_}) {
        if (port && client_->alive() && jack_port_connected(port) > 0) {
            jack_port_disconnect(c, port);
        }
    }
    // Detaching comes between disconnecting and unregistering, so the callback never touches an
    // unregistered port.
    client_->detach(JackClient::Slot::Audio);
    for (jack_port_t* port : {left_, right_}) {
        if (port && client_->alive()) jack_port_unregister(c, port);
    }
}

void JackAudioOutput::start(RenderAudio render, PeriodAge age) {
    render_ = std::make_unique<Render>(std::move(render), std::move(age), client_->handle(), left_,
                                       right_);
    client_->attach(JackClient::Slot::Audio, render_.get());
    if (options_.connect) connectToPlayback();
}

// As other JACK programs do: left and right to the first two physical
// playback ports, or both to the one there is.
void JackAudioOutput::connectToPlayback() {
    jack_client_t* c = client_->handle();
    // jack_get_ports gives null when no port matches, else a null-terminated list that must go
    // back through jack_free.
    const char** playback =
        jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playback) return;
    if (playback[0]) {
        jack_connect(c, jack_port_name(left_), playback[0]);
        // With one physical port, playback[1] is the terminating null, so right joins left on
        // playback[0].
        jack_connect(c, jack_port_name(right_), playback[1] ? playback[1] : playback[0]);
    }
    jack_free(playback);
}

int JackAudioOutput::bufferFrames() const {
    return static_cast<int>(client_->period());
}

std::string JackAudioOutput::describe() const {
    return "JACK, ports " + leftName() + " and " + rightName() + ", period " +
           std::to_string(bufferFrames()) + " frames at " + std::to_string(sampleRate()) + " Hz";
}

// One period at the server's rate: 256 frames at 48000 Hz give about 5.3 ms.
double JackAudioOutput::latencySeconds() const {
    return static_cast<double>(bufferFrames()) / sampleRate();
}

int JackAudioOutput::sampleRate() const {
    return static_cast<int>(client_->sampleRate());
}

std::string JackAudioOutput::leftName() const {
    return jack_port_name(left_);
}

std::string JackAudioOutput::rightName() const {
    return jack_port_name(right_);
}

}  // namespace orvane
