#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "song/event_table.h"
#include "sound/builtin_synth.h"

namespace orvane {

// Where each event of a song goes in the rendered audio. FluidSynth starts
// what it is sent only at the start of one of its 64-frame blocks, so each
// event is placed on the block start nearest to its exact sample: at most 32
// frames (0.73 ms at 44.1 kHz) from its time.
struct RenderPlan {
    struct Placed {
        int event;           // index into the event table
        std::int64_t frame;  // a multiple of the block length
    };
    std::vector<Placed> events;  // in time order
    // The last event's frame plus the release tail in whole blocks: the
    // length of the audio.
    std::int64_t totalFrames = 0;
};

inline constexpr double kReleaseTailSeconds = 2.0;

RenderPlan PlanRender(const EventTable& events, int sampleRate);

// Receives the rendered audio piece by piece: interleaved stereo floats.
// Returns false to stop the render (the output failed).
using AudioSink = std::function<bool(const float* interleaved, int frames)>;
// Told after each piece how far the render has come.
using RenderProgress = std::function<void(std::int64_t framesDone, std::int64_t framesTotal)>;

// Renders the song on `synth`, which must hold its SoundFont and have no
// audio driver running. The synth is reset first (every channel on program 0,
// nothing sounding; its reverb and chorus carry on as they were) and must
// stand at the start of one of its blocks, as a new synth and one after an
// earlier render do. Notes still sounding after the last event are ended
// there and ring out in the tail, whose last tenth of a second fades to
// silence so that the audio never ends on a click. False when the sink
// stopped it.
bool RenderSong(const EventTable& events, BuiltinSynth& synth, const AudioSink& sink,
                const RenderProgress& progress = {});
// The same on a plan already made, for the synth's sample rate, by a caller
// that checked its length: the render then makes exactly the audio checked.
bool RenderSong(const EventTable& events, const RenderPlan& plan, BuiltinSynth& synth,
                const AudioSink& sink, const RenderProgress& progress = {});

}  // namespace orvane
