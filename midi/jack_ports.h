#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/own_ports.h"
#include "platform/clock.h"

class QSocketNotifier;

namespace orvane {

class JackClient;

// Orvane's own ports on a JACK server (or PipeWire's JACK): the MIDI ports
// "out" and "in" of the client "Orvane", which the built-in synthesizer's
// audio shares (JackClient).
//
// A message handed to send() goes through a lock-free queue to JACK's process
// callback, which writes it at the frame where its due time plus the latency
// falls, whatever the period. What arrives at "in" comes back through another
// queue and wakes the event loop. A server that goes away only marks the
// client dead; nothing here waits for the server.
class JackOwnPorts final : public OwnPortsClient {
  public:
    enum class Placement {
        DueFrame,     // each message at the frame of its due time plus the latency
        PeriodStart,  // each at the start of the first period that takes it up, as a
                      // client without a schedule would: for comparison only
    };

    // nullptr when no JACK server runs; never starts one.
    static std::unique_ptr<JackOwnPorts> Open(const Clock& clock,
                                              Placement placement = Placement::DueFrame);
    ~JackOwnPorts() override;

    bool alive() const override;
    void send(const ShortMessage& message, double due) override;
    void clockRun(double origin, double period) override;
    std::vector<std::string> sources() override;
    bool connectSource(const std::string& name) override;

    // Seconds from a message's due time to its frame: a period, in which the
    // process callback takes it up, and room for a sender a little late.
    double latency() const;
    static constexpr double kMarginSeconds = kLateSenderMargin;
    // Shorter clock periods than this (tempo 2000) are taken for a mistake.
    static constexpr double kShortestClockPeriod = 60.0 / 2000 / 24;
    // Messages written at the start of a period because their frame had
    // passed, and messages lost to a full queue or buffer.
    int lateCount() const;
    int droppedCount() const;
    // The full names of the ports, "Orvane:out" and "Orvane:in" unless
    // another client has that name already.
    std::string outName() const;
    std::string inName() const;

    struct State;

  private:
    JackOwnPorts(const Clock& clock, std::shared_ptr<JackClient> client,
                 std::unique_ptr<State> state);
    void takeInput();
    std::uint64_t jackTimeOf(double moment);
    // Until the process callback has written everything handed over, for at
    // most a short while.
    void waitUntilSent();
    double jackMinusClockUs();

    const Clock& clock_;
    std::shared_ptr<JackClient> client_;
    std::unique_ptr<State> state_;
    double jackMinusClockUs_ = 0;
    double pairedAt_ = 0;
    bool clocksPaired_ = false;
    std::unique_ptr<QSocketNotifier> wake_;
};

}  // namespace orvane
