/*
 * Turns an event table into audio: PlanRender places each event on a synth block start and sizes
 * the tail. RenderSong renders up to each placed frame before sending that event's messages, then
 * ends the notes still on and renders the tail, whose last frames the Renderer fades.
 */
#include "song/song_render.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "song/song_events.h"
#include "song/sounding_notes.h"

namespace orvane {
namespace {

constexpr int kPieceFrames = 4096;
constexpr double kFadeSeconds = 0.1;

// Renders frame after frame into the sink, fading out over the last frames
// of the song.
class Renderer {
  public:
    // The fade spans 0.1 s of frames but never more than the whole song: at 44100 Hz
    // llround(4410.0) gives 4410 frames.
    Renderer(BuiltinSynth& synth, const AudioSink& sink, const RenderProgress& progress,
             std::int64_t totalFrames)
        : synth_(synth),
          sink_(sink),
          progress_(progress),
          total_(totalFrames),
          fadeFrames_(std::min<std::int64_t>(totalFrames,
                                             std::llround(kFadeSeconds * synth.sampleRate()))) {}

    // Renders up to (not including) `frame`.
    bool renderTo(std::int64_t frame) {
        while (done_ < frame) {
            // The audio goes out in pieces of at most kPieceFrames: from 0 to frame 10000 they are
            // 4096, 4096 and 1808 frames, with progress told after each.
            const int n = static_cast<int>(std::min<std::int64_t>(kPieceFrames, frame - done_));
            synth_.render(buffer_.data(), n);
            fade(n);
            if (!sink_(buffer_.data(), n)) return false;
            done_ += n;
            if (progress_) progress_(done_, total_);
        }
        return true;
    }

  private:
    void fade(int frames) {
        const std::int64_t fadeStart = total_ - fadeFrames_;
        if (done_ + frames <= fadeStart) return;
        for (int f = 0; f < frames; ++f) {
            const std::int64_t at = done_ + f;
            if (at < fadeStart) continue;
            // The gain falls linearly to 0 at the last frame, total-1: with 4410 fade frames, the
            // first faded frame gets 4409/4410.
            const auto gain = static_cast<float>(total_ - 1 - at) / static_cast<float>(fadeFrames_);
            buffer_[2 * static_cast<size_t>(f)] *= gain;
            buffer_[2 * static_cast<size_t>(f) + 1] *= gain;
        }
    }

    BuiltinSynth& synth_;
    const AudioSink& sink_;
    const RenderProgress& progress_;
    std::int64_t total_;
    std::int64_t fadeFrames_;
    std::int64_t done_ = 0;
    std::array<float, 2 * kPieceFrames> buffer_{};
};

}  // namespace

RenderPlan PlanRender(const EventTable& events, int sampleRate) {
    RenderPlan plan;
    constexpr auto kBlock = static_cast<double>(SynthSchedule::kBlockFrames);
    std::int64_t last = 0;
    for (const int i : EventsInTimeOrder(events)) {
        const double exact = std::round(events.soundingTime(i) * sampleRate);
        // At 44100 Hz with 64-frame blocks, 1.0 s is sample 44100, which is 689.06 blocks, so the
        // event is placed at block 689, frame 44096.
        const auto frame = static_cast<std::int64_t>(std::round(exact / kBlock) * kBlock);
        plan.events.push_back({i, frame});
        last = frame;
    }
    // The tail in whole blocks, so that the synth ends on a block start and a
    // later render on it starts on one as well.
    const double tailBlocks = std::ceil(kReleaseTailSeconds * sampleRate / kBlock);
    // At 44100 Hz the 2 s tail is 1378.125 blocks, taken as 1379, so 88256 frames follow the last
    // event.
    plan.totalFrames = last + static_cast<std::int64_t>(tailBlocks * kBlock);
    return plan;
}

bool RenderSong(const EventTable& events, BuiltinSynth& synth, const AudioSink& sink,
                const RenderProgress& progress) {
    return RenderSong(events, PlanRender(events, synth.sampleRate()), synth, sink, progress);
}

bool RenderSong(const EventTable& events, const RenderPlan& plan, BuiltinSynth& synth,
                const AudioSink& sink, const RenderProgress& progress) {
    assert(synth.loaded() && !synth.audioRunning());
    synth.reset();
    Renderer renderer(synth, sink, progress, plan.totalFrames);
    SoundingNotes sounding;
    for (const RenderPlan::Placed& placed : plan.events) {
        // Events on the same frame find the render already there, so all their messages go out
        // before any further frame is rendered.
        if (!renderer.renderTo(placed.frame)) return false;
        for (const ShortMessage& m : events.messages(placed.event)) {
            synth.send(m);
            sounding.track(m);
        }
    }
    // This ends the notes the song left on, so the tail rings out to silence instead of holding
    // them.
    for (const ShortMessage& off : sounding.endAll()) synth.send(off);
    return renderer.renderTo(plan.totalFrames);
}

}  // namespace orvane
