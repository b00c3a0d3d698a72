#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace orvane {

// How the synthesizer's sound ends when its output closes: a cut from the
// music's level to silence is a click, so the render thread brings the level
// down over a few tens of milliseconds, then renders silence until whatever
// the output still held has played, and only then may the output close.
//
// Two sides: start(), finished() and reset() run on the thread that stops
// the output; apply() on the thread that renders, after every render. Every
// output of the synthesizer renders through the same call, so each one fades
// alike; what differs, how much audio it still holds, is the `trailFrames`
// of silence asked for.
class StopFade {
  public:
    // Fades over `fadeFrames`, then waits for `trailFrames` of silence.
    void start(std::int64_t fadeFrames, std::int64_t trailFrames) {
        fadeFrames_ = std::max<std::int64_t>(fadeFrames, 1);
        trailFrames_ = std::max<std::int64_t>(trailFrames, 0);
        requested_.store(true, std::memory_order_release);
    }
    // True once the fade and its trail of silence have been rendered.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Back to full level; only while nothing renders.
    void reset() {
        requested_.store(false, std::memory_order_relaxed);
        finished_.store(false, std::memory_order_relaxed);
        phase_ = Phase::Full;
        done_ = 0;
    }

    // Render thread: scales what was just rendered (as RenderAudio lays it
    // out). `silentAlready` says whether the synthesizer sounds nothing now,
    // asked only as the fade starts: then nothing needs to fade or play out.
    template <typename Silent>
    void apply(float* left, float* right, int step, int frames, Silent&& silentAlready) {
        if (phase_ == Phase::Full) {
            if (!requested_.load(std::memory_order_acquire)) return;
            done_ = 0;
            if (silentAlready()) {
                phase_ = Phase::Silent;
                finished_.store(true, std::memory_order_release);
            } else {
                phase_ = Phase::Fading;
            }
        }
        int i = 0;
        if (phase_ == Phase::Fading) {
            for (; i < frames && done_ < fadeFrames_; ++i, ++done_) {
                // A raised cosine: no corner where it starts or where it ends.
                const double t = static_cast<double>(done_) / static_cast<double>(fadeFrames_);
                const auto gain = static_cast<float>(0.5 * (1 + std::cos(std::numbers::pi * t)));
                left[i * step] *= gain;
                right[i * step] *= gain;
            }
            if (done_ == fadeFrames_) {
                phase_ = Phase::Silent;
                done_ = 0;
            }
        }
        if (phase_ != Phase::Silent) return;
        for (; i < frames; ++i, ++done_) left[i * step] = right[i * step] = 0;
        if (done_ >= trailFrames_) finished_.store(true, std::memory_order_release);
    }

  private:
    enum class Phase { Full, Fading, Silent };
    std::int64_t fadeFrames_ = 1;
    std::int64_t trailFrames_ = 0;
    std::atomic<bool> requested_{false};
    std::atomic<bool> finished_{false};
    // Render thread only.
    Phase phase_ = Phase::Full;
    std::int64_t done_ = 0;
};

}  // namespace orvane
