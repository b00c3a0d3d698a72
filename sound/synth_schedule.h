#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "midi/midi_output.h"
#include "midi/short_message.h"
#include "platform/clock.h"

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
    // Takes over the offset that the sound server's clock gives.
    void follow(double clockNow, double offset) { restart(clockNow, offset); }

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

// Places MIDI messages on the timeline of the frames that the synthesizer
// renders, at their due time plus one fixed latency, so a note lands on its
// moment whatever the audio period and however late the caller handed it over
// (within the latency). The program keeps this schedule itself rather than in
// FluidSynth's sequencer, whose queue allocates and locks on the render
// thread: here every message waits in a table made once, and the render
// thread applies it just before the 64-frame block that holds its frame.
//
// Two sides: place() runs on the thread that sends; add(), render() and
// dropPending() on the thread that renders (or on the sending thread while
// nothing renders). They share only the count of frames rendered.
class SynthSchedule {
  public:
    // FluidSynth renders in blocks of this many frames, and a message applied
    // between two blocks sounds from the start of the next: the limit of its
    // timing.
    static constexpr int kBlockFrames = 64;
    // How long after its due time a message sounds, beyond the latency of the
    // audio output: room for a caller that is a few milliseconds late and for
    // the audio thread's bursts.
    static constexpr double kLatencySeconds = kLateSenderMargin;
    // Messages that can wait at once: many seconds of a busy accompaniment.
    static constexpr std::size_t kCapacity = 4096;
    // The frame of a message to be played at the next block.
    static constexpr std::int64_t kNextBlock = -1;

    SynthSchedule(const Clock& clock, double sampleRate);
    SynthSchedule(const SynthSchedule&) = delete;
    SynthSchedule& operator=(const SynthSchedule&) = delete;

    // The frame at which `message` is to sound: `due` (a Clock reading) plus
    // the latency, or, for a message due so long ago that that moment has
    // been rendered, the next block. A message due now (kDueNow) gets
    // kNextBlock, unless a message on its channel still waits: it then
    // follows that one. A message never goes before one sent earlier for the
    // same or an earlier moment.
    std::int64_t place(const ShortMessage& message, double due);

    // Render thread: takes a placed message into the table; a full table
    // hands its earliest message to `apply` at once rather than lose it.
    template <typename Apply>
    void add(const ShortMessage& message, std::int64_t frame, Apply&& apply);
    // Render thread: renders `frames` frames through `write(offset, count)`,
    // applying each message just before the block that holds its frame. Each
    // write covers all it can up to the next such block: a synth that renders
    // on several threads wakes and waits for them at every write.
    template <typename Apply, typename Write>
    void render(int frames, Apply&& apply, Write&& write);
    // Drops every message still waiting for its moment.
    void dropPending();
    // Render thread, before render(), where the sound server keeps a frame
    // clock (JACK): the period that the next frame begins started at clock
    // time `clockTime`. From then on place() maps due times to frames by
    // these readings instead of learning from its own, so it follows the
    // server within a few periods, across an xrun too. A period that began
    // late on a busy machine moves the map a little; kServerJumpPeriods
    // periods in a row that agree on a new place are taken whole.
    void followServer(double clockTime);
    static constexpr int kServerJumpPeriods = 3;
    static constexpr double kServerAveragePeriods = 64;

    // Frames rendered since the schedule was made; any thread.
    std::int64_t renderedFrames() const { return rendered_.load(std::memory_order_acquire); }
    // The frame of the last message placed.
    std::int64_t lastFrame() const { return lastFrame_; }
    // Messages that had to go later than their due time plus the latency,
    // because that moment had already been rendered.
    int lateCount() const { return lateCount_; }
    // Messages waiting in the table (render thread).
    std::size_t pendingCount() const { return count_; }

  private:
    struct Waiting {
        std::int64_t frame;
        ShortMessage message;
    };

    const Clock& clock_;
    double sampleRate_;
    SynthClockMap map_;
    // The sending side: for each channel the frame of its last message placed
    // (-1: none), and the latest moment placed with its frame.
    std::array<std::int64_t, 16> channelFrames_;
    double latestMoment_ = -std::numeric_limits<double>::infinity();
    std::int64_t latestFrame_ = 0;
    std::int64_t lastFrame_ = 0;
    int lateCount_ = 0;
    // The rendering side: waiting messages in order of frame, equal frames in
    // the order in which they came.
    std::unique_ptr<Waiting[]> waiting_;
    std::size_t count_ = 0;
    std::atomic<std::int64_t> rendered_{0};
    // The offset that followServer() keeps; NaN while it has not been
    // called. Its state, on the render thread: the offset kept and how many
    // periods in a row read far from it.
    std::atomic<double> serverOffset_{std::numeric_limits<double>::quiet_NaN()};
    double serverKept_ = std::numeric_limits<double>::quiet_NaN();
    double serverAwayAt_ = 0;  // the first of the periods read far from it
    int serverAway_ = 0;
};

template <typename Apply>
void SynthSchedule::add(const ShortMessage& message, std::int64_t frame, Apply&& apply) {
    const std::int64_t at = frame == kNextBlock ? rendered_.load(std::memory_order_relaxed) : frame;
    if (count_ == kCapacity) {
        apply(waiting_[0].message);
        std::move(&waiting_[1], &waiting_[count_], &waiting_[0]);
        --count_;
    }
    std::size_t i = count_;
    for (; i > 0 && waiting_[i - 1].frame > at; --i) waiting_[i] = waiting_[i - 1];
    waiting_[i] = {at, message};
    ++count_;
}

template <typename Apply, typename Write>
void SynthSchedule::render(int frames, Apply&& apply, Write&& write) {
    std::int64_t position = rendered_.load(std::memory_order_relaxed);
    int done = 0;
    while (done < frames) {
        const int inBlock = static_cast<int>(position % kBlockFrames);
        if (inBlock == 0 && count_ > 0) {
            std::size_t due = 0;
            while (due < count_ && waiting_[due].frame < position + kBlockFrames) {
                apply(waiting_[due].message);
                ++due;
            }
            std::move(&waiting_[due], &waiting_[count_], &waiting_[0]);
            count_ -= due;
        }
        // Up to the start of the block that holds the next waiting message,
        // and at least to the end of this block: a message for a frame
        // already begun waits for the next block start.
        std::int64_t until = position + (frames - done);
        if (count_ > 0) {
            // Frames in the table are never negative (add).
            const std::int64_t next = waiting_[0].frame;
            const std::int64_t blockOfNext = next - next % kBlockFrames;
            until = std::min(until, std::max(blockOfNext, position + kBlockFrames - inBlock));
        }
        const auto chunk = static_cast<int>(until - position);
        write(done, chunk);
        done += chunk;
        position += chunk;
    }
    rendered_.store(position, std::memory_order_release);
}

}  // namespace orvane
