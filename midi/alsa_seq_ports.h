#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/own_ports.h"
#include "platform/clock.h"

class QSocketNotifier;
typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace orvane {

// Orvane's own ports on the ALSA sequencer: the client "Orvane" with the
// ports "out" and "in". Messages leave through a queue of the client's own,
// scheduled at their due time plus a fixed latency, so the sequencer delivers
// each on its moment; what arrives at "in" is read when the event loop sees
// the sequencer's descriptor ready. The sequencer is part of the kernel and
// does not go away.
class AlsaSeqOwnPorts final : public OwnPortsClient {
  public:
    // nullptr where the system has no ALSA sequencer.
    static std::unique_ptr<AlsaSeqOwnPorts> Open(const Clock& clock);
    ~AlsaSeqOwnPorts() override;

    bool alive() const override { return true; }
    void send(const ShortMessage& message, double due) override;
    std::vector<std::string> sources() override;
    bool connectSource(const std::string& name) override;

    // Room for a sender a little late: the sequencer itself has no period.
    static constexpr double kLatencySeconds = 0.008;

  private:
    AlsaSeqOwnPorts(const Clock& clock, snd_seq_t* seq);
    void takeInput();

    const Clock& clock_;
    snd_seq_t* seq_;
    int client_ = -1;
    int out_ = -1;
    int in_ = -1;
    int queue_ = -1;
    snd_midi_event_t* encoder_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

}  // namespace orvane
