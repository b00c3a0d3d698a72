#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// Another program on the JACK server: a client with a MIDI input "in" that
// records what arrives with its frame time (the cycle's first frame plus the
// event's offset, as a recording program places it), and a MIDI output "out"
// that plays messages at the start of its next period.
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
    bool connect(const std::string& from, const std::string& to);
    std::string inName() const;
    std::string outName() const;

    // Sends one message on "out".
    void send(std::vector<std::uint8_t> bytes);
    // Everything recorded at "in" since the last call.
    std::vector<Event> take();
    int sampleRate() const;
    // The server's xruns seen so far: a period that came late, which moves
    // every frame after it.
    int xruns() const;

    struct State;

  private:
    JackPeer() = default;
    std::unique_ptr<State> state_;
};

}  // namespace orvane::test
