#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "sound/realtime_kit.h"

namespace orvane {

// Fills `frames` frames of stereo float samples: the left channel's at
// `left`, `left + step`, ..., the right's likewise at `right`. Interleaved
// audio is `left = data, right = data + 1, step = 2`; separate buffers (JACK)
// have a step of 1. Called on the output's own thread only.
using RenderAudio = std::function<void(float* left, float* right, int step, int frames)>;

// Renders `frames` frames of interleaved stereo into `data`.
inline void RenderInterleaved(const RenderAudio& render, float* data, int frames) {
    render(data, data + 1, 2, frames);
}

// A running audio output of the built-in synthesizer: it renders on a thread
// of its own from the moment it is made until it is destroyed. Made and
// destroyed on the GUI thread.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Times the sound server ran out of audio since the start (0 where
    // nobody reports it).
    virtual int underruns() const { return 0; }
    // The buffer asked of the sound server now, in frames (0 where unknown).
    virtual int bufferFrames() const { return 0; }
    // How it plays, for a person who wonders: the server, the buffer now,
    // the underruns so far.
    virtual std::string describe() const = 0;
    // Where the audio goes, in a word or two ("PipeWire", "PulseAudio",
    // "JACK"), and how long the output holds a note before the server plays
    // it now, in seconds (0 where unknown): what the device dialog shows.
    virtual std::string server() const = 0;
    virtual double latencySeconds() const { return 0; }
};

// The text of a Realtime, for describe().
const char* RealtimeName(int realtime);

// How far RaiseToRealtime got.
enum class Realtime {
    Direct,       // the thread set real-time scheduling itself (root, or RLIMIT_RTPRIO)
    RealtimeKit,  // RealtimeKit on the system D-Bus granted it
    None,         // neither: the thread runs as an ordinary one
};

// Raises the calling thread to real-time scheduling where the system grants
// it: directly where the process may (root, or an RLIMIT_RTPRIO from the
// desktop's audio group), else through RealtimeKit, waiting for it up to
// `realtimeKitWait`; silently leaves it as it is elsewhere. A child process
// the thread starts runs as an ordinary one. Audio threads call it once, on
// themselves, before their first period.
Realtime RaiseToRealtime(std::chrono::milliseconds realtimeKitWait = kRealtimeKitWait);

}  // namespace orvane
