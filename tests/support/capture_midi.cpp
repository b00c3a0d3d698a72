/*
 * Records MIDI instead of sounding it. Each open is logged in opened_ before any check, so refused
 * opens are logged too. An open that succeeds hands out a CaptureOutput that appends each valid
 * word, with its due time and the clock reading at the send, to the system's shared list. Each
 * output raises the system's open count while it lives.
 */
#include "tests/support/capture_midi.h"

#include "midi/short_message.h"

namespace orvane {

class CaptureOutput final : public MidiOutput {
  public:
    CaptureOutput(CaptureMidiSystem& system, int device) : system_(system), device_(device) {
        ++system_.openOutputs_;
    }
    ~CaptureOutput() override { --system_.openOutputs_; }
    void send(std::int32_t word, double due) override {
        // Words that do not unpack as a short message leave no record.
        if (!UnpackShortMessage(word)) return;
        system_.sent_.push_back({device_, word, due, system_.clock_.now()});
    }

  private:
    CaptureMidiSystem& system_;
    int device_;
};

CaptureMidiSystem::CaptureMidiSystem(const Clock& clock, std::vector<std::string> deviceNames)
    : clock_(clock), names_(std::move(deviceNames)) {}

std::string CaptureMidiSystem::deviceName(int index) {
    if (index < 0 || index >= deviceCount()) return {};
    return names_[static_cast<size_t>(index)];
}

Result<std::unique_ptr<MidiOutput>> CaptureMidiSystem::open(int device) {
    opened_.push_back(device);
    if (failOpens_) return Status::Failed(kFailedOpen);
    // Device -1 is accepted alongside every named index.
    if (device < -1 || device >= deviceCount()) return Status::Failed(kNoDevice);
    return std::unique_ptr<MidiOutput>(std::make_unique<CaptureOutput>(*this, device));
}

std::vector<std::int32_t> CaptureMidiSystem::words() const {
    std::vector<std::int32_t> out;
    out.reserve(sent_.size());
    for (const auto& s : sent_) out.push_back(s.word);
    return out;
}

}  // namespace orvane
