/*
 * Lists and opens the ALSA sequencer's output ports through RtMidi, making a fresh RtMidiOut
 * client for each call. open() checks the index against the port count read at that moment, opens
 * the port, and hands the client to an RtMidiOutput that sends unpacked short messages and closes
 * the port when destroyed. RtMidi errors are caught throughout: listing keeps the names read so
 * far, and opening returns RtMidi's message.
 */
#include "midi/rtmidi_ports.h"

#include <rtmidi/RtMidi.h>

#include "midi/short_message.h"
#include "platform/translate.h"

namespace orvane {
namespace {

// RtMidi's reason when there is no ALSA sequencer to be a client of.
Result<std::unique_ptr<RtMidiOut>> makeClient() {
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Orvane");
        // Installed only after construction, so a failure in the constructor still throws and is
        // caught below.
        out->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        return out;
    } catch (const RtMidiError& e) {
        return Status::Failed(e.getMessage());
    }
}

class RtMidiOutput final : public MidiOutput {
  public:
    explicit RtMidiOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    ~RtMidiOutput() override {
        try {
            out_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    // System ports play what they receive at once.
    void send(std::int32_t word, double) override {
        // A word that is not one valid channel message is dropped without sending anything.
        const auto m = UnpackShortMessage(word);
        if (!m) return;
        const unsigned char bytes[3] = {m->status, m->data1, m->data2};
        try {
            // The size is 2 for program change and channel pressure, so data2 is not sent for
            // them.
            out_->sendMessage(bytes, static_cast<size_t>(m->size));
        } catch (const RtMidiError&) {
        }
    }

  private:
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

std::vector<std::string> RtMidiPorts::portNames() {
    std::vector<std::string> names;
    auto client = makeClient();
    // Without a client, for example with no sequencer, the list stays empty.
    if (!client) return names;
    try {
        const unsigned count = (*client)->getPortCount();
        for (unsigned i = 0; i < count; ++i) names.push_back((*client)->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

Result<std::unique_ptr<MidiOutput>> RtMidiPorts::open(int port) {
    auto client = makeClient();
    if (!client) return client.status();
    RtMidiOut& out = **client;
    try {
        // The port list is read anew because a port may have gone since portNames() ran. A
        // negative index is rejected before the unsigned cast can turn it into a large one.
        if (port < 0 || static_cast<unsigned>(port) >= out.getPortCount()) {
            return Status::Failed(Tr("RtMidiPorts", "そのMIDIポートはもうありません"));
        }
        out.openPort(static_cast<unsigned>(port), "Orvane output");
        if (!out.isPortOpen())
            return Status::Failed(Tr("RtMidiPorts", "MIDIポートが開きませんでした"));
    } catch (const RtMidiError& e) {
        return Status::Failed(e.getMessage());
    }
    // The output takes ownership of the client, whose port stays open until the output is
    // destroyed.
    return std::unique_ptr<MidiOutput>(std::make_unique<RtMidiOutput>(std::move(*client)));
}

}  // namespace orvane
