#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "midi/short_message.h"
#include "platform/clock.h"

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_sequencer_t fluid_sequencer_t;
typedef struct _fluid_event_t fluid_event_t;

namespace orvane {

// Where the synthesizer's rendering stands against the program's clock: the
// offset between the two, learnt from readings taken at each send. The audio
// thread renders in bursts, so a single reading is off by up to a period; the
// offset is an average that settles over seconds, which keeps a note's place
// in the audio steady and still follows a sound card that runs a little fast
// or slow. A lasting jump (an underrun, a stalled driver) is taken over whole
// once it has held for a quarter of a second.
class SynthClockMap {
  public:
    // At clock reading `clockNow` the synthesizer had rendered up to
    // `renderedSeconds` (seconds of audio since its sequencer was made).
    void observe(double clockNow, double renderedSeconds);
    // The rendered time that lies at clock time `clockTime`.
    double toRendered(double clockTime) const { return clockTime + offset_; }

    // Averaging time once settled, and the weight of the first reading.
    static constexpr double kSettleSeconds = 2.0;
    static constexpr double kFirstWeightSeconds = 0.05;
    // Readings further off than this move the average by this much at most.
    static constexpr double kOutlierSeconds = 0.004;
    static constexpr double kJumpAfterSeconds = 0.25;

  private:
    void restart(double clockNow, double seen);

    double offset_ = 0;
    double since_ = 0;  // clock time of the first reading (or the last jump)
    double last_ = 0;   // clock time of the last reading
    bool synced_ = false;
    std::optional<double> outlierSince_;
    bool outlierAbove_ = false;
};

// Places MIDI messages in FluidSynth's sequencer at their due time plus one
// fixed latency, on the timeline of the samples that the synth renders, so a
// note lands on its moment whatever the audio period and however late the
// caller handed it over (within the latency).
//
// Must be made and destroyed while no audio output renders `synth`:
// FluidSynth does not guard its sample timers against the audio thread.
class SynthSchedule {
  public:
    // FluidSynth renders in blocks of this many frames and dispatches
    // sequencer events at the start of a block: the limit of its timing.
    static constexpr int kBlockFrames = 64;
    // Sequencer ticks per millisecond. The sequencer's own time moves in whole
    // milliseconds, so the finer ticks serve only to keep messages that fall
    // into one block in the order in which they were sent.
    static constexpr int kTicksPerMs = 64;
    // How long after its due time a message sounds, beyond the latency of the
    // audio driver: room for a caller that is a few milliseconds late and for
    // the audio thread's bursts.
    static constexpr double kLatencySeconds = 0.008;

    SynthSchedule(fluid_synth_t* synth, const Clock& clock, double sampleRate);
    ~SynthSchedule();
    SynthSchedule(const SynthSchedule&) = delete;
    SynthSchedule& operator=(const SynthSchedule&) = delete;

    // Schedules `message` for `due` (a Clock reading) plus the latency. A
    // message due now (kDueNow), or so long ago that that moment has passed,
    // goes out at the clock's reading plus the latency; one due now also
    // follows every message still waiting on its channel. False when it cannot
    // be scheduled (the sequencer's ticks are used up after about 18 hours of
    // audio): the caller then plays it at once. Only while nothing renders.
    bool send(const ShortMessage& message, double due);
    // send() in two halves, for a synth that renders on another thread:
    // place() chooses the message's tick (on the thread that sends), and
    // deliver() hands it to the sequencer (on the thread that renders, just
    // before it renders).
    std::optional<std::uint32_t> place(const ShortMessage& message, double due);
    void deliver(const ShortMessage& message, std::uint32_t tick);
    // Drops every message still waiting for its moment.
    void dropPending();
    // Whether a message on `channel` still waits for its moment.
    bool pendingOn(int channel) const;

    // The sequencer tick of the last message placed, and the one the sequencer
    // has reached.
    std::uint32_t lastTick() const { return lastTick_; }
    std::uint32_t currentTick() const;
    // Messages that had to go later than their due time plus the latency,
    // because that moment had already been rendered.
    int lateCount() const { return lateCount_; }

  private:
    std::int64_t blockAtMs(std::int64_t ms) const;
    std::int64_t renderedBlock() const;
    std::int64_t msAtBlock(std::int64_t block) const;
    // The tick for a message at `block`, or a later block when that one is
    // full; `block` becomes the block used.
    std::optional<std::uint32_t> tickFor(std::int64_t& block, double moment);
    static bool Schedulable(const ShortMessage& message);
    void fill(const ShortMessage& message);

    const Clock& clock_;
    double sampleRate_;
    fluid_sequencer_t* sequencer_ = nullptr;
    fluid_event_t* event_ = nullptr;
    int destination_ = -1;
    SynthClockMap map_;
    // The blocks still to be rendered that hold messages: the last tick given
    // out in each, and the earliest moment placed there.
    struct BlockUse {
        std::uint32_t lastTick;
        double earliestMoment;
    };
    std::map<std::int64_t, BlockUse> blocks_;
    // For each channel, the last block that holds a message (-1: none) and
    // the latest moment placed.
    std::array<std::int64_t, 16> channelBlocks_;
    std::array<double, 16> channelMoments_{};
    std::uint32_t lastTick_ = 0;
    int lateCount_ = 0;
};

}  // namespace orvane
