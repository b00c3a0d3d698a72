#include "sound/synth_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "midi/midi_output.h"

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

SynthSchedule::SynthSchedule(const Clock& clock, double sampleRate)
    : clock_(clock), sampleRate_(sampleRate), waiting_(new Waiting[kCapacity]) {
    channelFrames_.fill(-1);
}

std::int64_t SynthSchedule::place(const ShortMessage& message, double due) {
    const double now = clock_.now();
    const std::int64_t rendered = renderedFrames();
    const double serverOffset = serverOffset_.load(std::memory_order_relaxed);
    if (std::isnan(serverOffset)) {
        map_.observe(now, static_cast<double>(rendered) / sampleRate_);
    } else {
        map_.follow(now, serverOffset);
    }
    const auto channel = static_cast<std::size_t>(message.channel());
    if (due == kDueNow) {
        if (channelFrames_[channel] < rendered) return kNextBlock;
        lastFrame_ = channelFrames_[channel];
        return lastFrame_;
    }
    const bool onTime = std::isfinite(due) && due + kLatencySeconds > now;
    const double moment = (onTime ? due : now) + kLatencySeconds;
    auto frame = static_cast<std::int64_t>(
        std::llround(std::clamp(map_.toRendered(moment) * sampleRate_, -1.0, 9.0e18)));
    // The mapping moves a little between sends: a message never goes before
    // one that was sent earlier for the same or an earlier moment.
    if (moment >= latestMoment_) {
        frame = std::max(frame, latestFrame_);
        latestMoment_ = moment;
    }
    if (frame < rendered) {
        frame = rendered;
        ++lateCount_;
    }
    if (moment >= latestMoment_) latestFrame_ = frame;
    channelFrames_[channel] = std::max(channelFrames_[channel], frame);
    lastFrame_ = frame;
    return frame;
}

void SynthSchedule::followServer(double clockTime) {
    const double seen =
        static_cast<double>(rendered_.load(std::memory_order_relaxed)) / sampleRate_ - clockTime;
    const auto near = [](double a, double b) {
        return std::abs(a - b) <= SynthClockMap::kOutlierSeconds;
    };
    if (std::isnan(serverKept_)) {
        serverKept_ = seen;
    } else if (near(seen, serverKept_)) {
        // A period begins late, never early, so the earliest against its
        // frames is the truest: it counts at once, later ones a little.
        serverKept_ += (seen - serverKept_) / (seen > serverKept_ ? 2 : kServerAveragePeriods);
        serverAway_ = 0;
    } else if (serverAway_ > 0 && near(seen, serverAwayAt_)) {
        // Periods that agree on a new place: the frames moved (an xrun).
        if (++serverAway_ >= kServerJumpPeriods) {
            serverKept_ = seen;
            serverAway_ = 0;
        }
    } else {
        // A period that began late, or the hurried ones after it, which
        // read further apart each time: the frames kept their place.
        serverAwayAt_ = seen;
        serverAway_ = 1;
    }
    serverOffset_.store(serverKept_, std::memory_order_relaxed);
}

void SynthSchedule::dropPending() {
    count_ = 0;
    channelFrames_.fill(-1);
}

}  // namespace orvane
