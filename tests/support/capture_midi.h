#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_output.h"
#include "platform/clock.h"

namespace orvane {

// A MIDI system that records instead of sounding, for tests and benchmarks:
// every word sent, with its due time and the clock reading at the send.
class CaptureMidiSystem final : public MidiSystem {
  public:
    static constexpr const char* kFailedOpen = "the capture refuses to open";
    static constexpr const char* kNoDevice = "no such capture device";

    struct Sent {
        int device;
        std::int32_t word;
        double due;
        double at;
    };

    CaptureMidiSystem(const Clock& clock, std::vector<std::string> deviceNames);

    int deviceCount() override { return static_cast<int>(names_.size()); }
    std::string deviceName(int index) override;
    Result<std::unique_ptr<MidiOutput>> open(int device) override;

    // While set, every open fails, for kFailedOpen.
    void failOpens(bool fail) { failOpens_ = fail; }

    const std::vector<Sent>& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }
    std::vector<std::int32_t> words() const;
    const std::vector<int>& opened() const { return opened_; }
    int openOutputs() const { return openOutputs_; }

  private:
    friend class CaptureOutput;
    const Clock& clock_;
    std::vector<std::string> names_;
    std::vector<Sent> sent_;
    std::vector<int> opened_;
    int openOutputs_ = 0;
    bool failOpens_ = false;
};

}  // namespace orvane
