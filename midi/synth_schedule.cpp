#include "midi/synth_schedule.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

void SynthClockMap::restart(double clockNow, double seen) {
    offset_ = seen;
    since_ = last_ = clockNow;
    synced_ = true;
    outlierSince_.reset();
}

void SynthClockMap::observe(double clockNow, double renderedSeconds) {
    const double seen = renderedSeconds - clockNow;
    if (!synced_) {
        restart(clockNow, seen);
        return;
    }
    const double elapsed = std::max(0.0, clockNow - last_);
    last_ = clockNow;
    double error = seen - offset_;
    if (std::abs(error) > kOutlierSeconds) {
        const bool above = error > 0;
        if (!outlierSince_ || outlierAbove_ != above) {
            outlierSince_ = clockNow;
            outlierAbove_ = above;
        } else if (clockNow - *outlierSince_ >= kJumpAfterSeconds) {
            restart(clockNow, seen);
            return;
        }
        error = std::clamp(error, -kOutlierSeconds, kOutlierSeconds);
    } else {
        outlierSince_.reset();
    }
    // Readings weigh by the clock time they cover, so a burst of sends at one
    // moment counts once: a plain mean at first, then an exponential average.
    const double span = std::min(clockNow - since_ + kFirstWeightSeconds, kSettleSeconds);
    offset_ += std::min(1.0, elapsed / span) * error;
}

SynthSchedule::SynthSchedule(fluid_synth_t* synth, const Clock& clock, double sampleRate)
    : clock_(clock), sampleRate_(sampleRate) {
    channelBlocks_.fill(-1);
    sequencer_ = new_fluid_sequencer2(0);  // its time follows the samples the synth renders
    fluid_sequencer_set_time_scale(sequencer_, 1000.0 * kTicksPerMs);
    destination_ = fluid_sequencer_register_fluidsynth(sequencer_, synth);
    event_ = new_fluid_event();
    fluid_event_set_source(event_, -1);
    fluid_event_set_dest(event_, destination_);
}

SynthSchedule::~SynthSchedule() {
    delete_fluid_event(event_);
    delete_fluid_sequencer(sequencer_);  // unregisters the synth and its sample timer
}

std::uint32_t SynthSchedule::currentTick() const {
    return fluid_sequencer_get_tick(sequencer_);
}

// The millisecond that FluidSynth's sample timer reports at the start of a
// block, computed as it does.
std::int64_t SynthSchedule::msAtBlock(std::int64_t block) const {
    return static_cast<std::int64_t>(1000.0 * static_cast<double>(block * kBlockFrames) /
                                     sampleRate_);
}

// The block whose start the sequencer saw last, from the millisecond it
// reached: blocks last longer than a millisecond, so that names one block.
std::int64_t SynthSchedule::blockAtMs(std::int64_t ms) const {
    auto block =
        static_cast<std::int64_t>(static_cast<double>(ms) * sampleRate_ / (1000.0 * kBlockFrames));
    while (msAtBlock(block) < ms) ++block;
    while (block > 0 && msAtBlock(block - 1) >= ms) --block;
    return block;
}

// Ticks after the previous block's millisecond, up to this block's, are
// dispatched together at this block's start; within them, later ticks go to
// later sends, so that FluidSynth (which orders equal ticks by kind of
// message) keeps the order in which they were sent. A full block passes its
// message on to the next one.
std::optional<std::uint32_t> SynthSchedule::tickFor(std::int64_t& block, double moment) {
    for (;; ++block) {
        const std::int64_t last = msAtBlock(block) * kTicksPerMs;
        if (last > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        std::int64_t tick = block == 0 ? 0 : msAtBlock(block - 1) * kTicksPerMs + 1;
        const auto use = blocks_.find(block);
        if (use != blocks_.end()) tick = std::max<std::int64_t>(tick, use->second.lastTick + 1);
        if (tick > last) continue;
        const auto given = static_cast<std::uint32_t>(tick);
        if (use == blocks_.end()) {
            blocks_[block] = {given, moment};
        } else {
            use->second = {given, std::min(use->second.earliestMoment, moment)};
        }
        return given;
    }
}

bool SynthSchedule::send(const ShortMessage& message, double due) {
    const auto tick = place(message, due);
    if (!tick) return false;
    deliver(message, *tick);
    return true;
}

void SynthSchedule::deliver(const ShortMessage& message, std::uint32_t tick) {
    fill(message);
    fluid_sequencer_send_at(sequencer_, event_, tick, 1);
}

std::optional<std::uint32_t> SynthSchedule::place(const ShortMessage& message, double due) {
    if (!Schedulable(message)) return std::nullopt;
    const double now = clock_.now();
    const std::uint32_t reached = currentTick();
    const std::int64_t rendered = blockAtMs(reached / kTicksPerMs);
    // Until the audio thread has passed its first block the sequencer reads 0
    // as well: rendering is about to begin, half a block short of that block.
    const double start = reached > 0 ? 0.0 : -0.5;
    map_.observe(now, (static_cast<double>(rendered) + start) * kBlockFrames / sampleRate_);
    blocks_.erase(blocks_.begin(), blocks_.upper_bound(rendered));

    const bool onTime = std::isfinite(due) && due + kLatencySeconds > now;
    double moment = (onTime ? due : now) + kLatencySeconds;
    const auto channel = static_cast<size_t>(message.channel());
    if (due == -std::numeric_limits<double>::infinity() && channelBlocks_[channel] > rendered) {
        moment = std::max(moment, channelMoments_[channel]);
    }
    const double at = std::round(map_.toRendered(moment) * sampleRate_ / kBlockFrames);
    if (!(at < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) return std::nullopt;
    auto block = static_cast<std::int64_t>(std::max(at, -1.0));
    // A message must not come before one that was sent earlier for the same
    // or an earlier moment, even when the mapping has moved in between.
    for (auto use = blocks_.rbegin(); use != blocks_.rend() && use->first > block; ++use) {
        if (use->second.earliestMoment <= moment) {
            block = use->first;
            break;
        }
    }
    if (block <= rendered) {
        block = rendered + 1;
        ++lateCount_;
    }
    const auto tick = tickFor(block, moment);
    if (!tick) return std::nullopt;
    if (block > channelBlocks_[channel]) {
        channelBlocks_[channel] = block;
        channelMoments_[channel] = moment;
    }
    lastTick_ = *tick;
    return tick;
}

void SynthSchedule::dropPending() {
    fluid_sequencer_remove_events(sequencer_, -1, destination_, -1);
    blocks_.clear();
    channelBlocks_.fill(-1);
}

std::int64_t SynthSchedule::renderedBlock() const {
    return blockAtMs(currentTick() / kTicksPerMs);
}

bool SynthSchedule::pendingOn(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(channelBlocks_.size())) return false;
    return channelBlocks_[static_cast<size_t>(channel)] > renderedBlock();
}

bool SynthSchedule::Schedulable(const ShortMessage& m) {
    switch (m.kind()) {
        case kNoteOff:
        case kNoteOn:
        case 0xA0:
        case 0xB0:
        case kProgramChange:
        case 0xD0:
        case 0xE0:
            return true;
        default:
            return false;
    }
}

void SynthSchedule::fill(const ShortMessage& m) {
    const int ch = m.channel();
    switch (m.kind()) {
        case kNoteOff:
            fluid_event_noteoff(event_, ch, m.data1);
            break;
        case kNoteOn:
            if (m.data2 == 0) {
                fluid_event_noteoff(event_, ch, m.data1);
            } else {
                fluid_event_noteon(event_, ch, m.data1, m.data2);
            }
            break;
        case 0xA0:
            fluid_event_key_pressure(event_, ch, m.data1, m.data2);
            break;
        case 0xB0:
            fluid_event_control_change(event_, ch, m.data1, m.data2);
            break;
        case kProgramChange:
            fluid_event_program_change(event_, ch, m.data1);
            break;
        case 0xD0:
            fluid_event_channel_pressure(event_, ch, m.data1);
            break;
        case 0xE0:
            fluid_event_pitch_bend(event_, ch, m.data1 | (m.data2 << 7));
            break;
        default:
            break;
    }
}

}  // namespace orvane
