#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// Another program on the JACK server: a client with a MIDI input "in" that
// records what arrives with its frame time (the cycle's first frame plus the
// event's offset, as a recording program places it), a MIDI output "out"
// that plays messages at the start of its next period, and an audio input
// "audio" that records while asked to.
class JackPeer {
  public:
    struct Event {
        std::uint32_t frame;
        std::vector<std::uint8_t> bytes;
    };

    // nullptr when no server runs.
    static std::unique_ptr<JackPeer> Open(const std::string& name = "peer");
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    // Every port of the server, by full name.
    std::vector<std::string> ports() const;
    // The ports that `port` is connected to.
    std::vector<std::string> connections(const std::string& port) const;
    bool connect(const std::string& from, const std::string& to);
    std::string inName() const;
    std::string outName() const;
    std::string audioName() const;

    // Sends one message on "out".
    void send(std::vector<std::uint8_t> bytes);
    // Everything recorded at "in" since the last call.
    std::vector<Event> take();
    int sampleRate() const;

    // Records "audio" from the next period on, afresh.
    void listen();
    // What "audio" has recorded since listen(), from the frame `firstFrame`.
    struct Sound {
        std::uint32_t firstFrame = 0;
        std::vector<float> samples;
    };
    const Sound& heard();
    // JACK's clock (seconds) at a recent frame.
    double frameSeconds(std::uint32_t frame) const;
    // JACK's clock (seconds) at a frame of the recording, by the period of
    // the recording that began earliest against its frames: on a busy
    // machine a period begins late now and then, which frameSeconds() then
    // takes for the time of every frame. Valid while no xrun moved the
    // frames meanwhile.
    double heardSeconds(std::uint32_t frame) const;
    // The server's xruns seen so far: a period that came late, which moves
    // every frame after it.
    int xruns() const;
    // Messages that arrived at "in" while the queue that take() empties was
    // full, and so were not recorded.
    long lost() const;

    struct State;

  private:
    JackPeer() = default;
    std::unique_ptr<State> state_;
};

}  // namespace orvane::test
