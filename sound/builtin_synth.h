#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/short_message.h"
#include "platform/clock.h"
#include "platform/result.h"
#include "sound/audio_output.h"
#include "sound/message_queue.h"
#include "sound/pulse_output.h"
#include "sound/stop_fade.h"
#include "sound/synth_schedule.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace orvane {

// A SoundFont loaded into a synth of its own, apart from the live one: a
// large SoundFont takes seconds to load, so it is loaded on another thread
// and then handed whole to BuiltinSynth::useSoundFont.
class LoadedSoundFont {
  public:
    // Loads `path` on the calling thread, whichever it is. The failure says
    // why in a person's words: the file cannot be read, is no SoundFont, or
    // is damaged.
    static Result<LoadedSoundFont> Load(const std::string& path);
    LoadedSoundFont(LoadedSoundFont&& other) noexcept;
    LoadedSoundFont& operator=(LoadedSoundFont&& other) noexcept;
    ~LoadedSoundFont();
    const std::string& path() const { return path_; }

  private:
    friend class BuiltinSynth;
    LoadedSoundFont() = default;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int id_ = -1;
    std::string path_;
};

// The built-in General MIDI synthesizer: one FluidSynth synth with a GM
// SoundFont, loaded once per run, and an audio output that runs only while a
// port is open; the "file" output runs from the first open to the end, so
// that its WAV file holds the whole run. May only be used from the GUI thread
// (the audio output renders on a thread of its own, and only that thread
// touches the synth while it plays). Messages with a due time are placed on
// the rendered audio by the program's own schedule, one fixed latency after
// their moment on `clock`; messages due now are played at the next block.
class BuiltinSynth {
  public:
    BuiltinSynth();  // on the SteadyClock
    // `renderThreads` above 1 lets FluidSynth render voices on more cores:
    // worth it for offline rendering, not for the live synthesizer, whose
    // audio thread must not wait for others.
    explicit BuiltinSynth(const Clock& clock, int renderThreads = 1);
    ~BuiltinSynth();
    BuiltinSynth(const BuiltinSynth&) = delete;
    BuiltinSynth& operator=(const BuiltinSynth&) = delete;

    // The SoundFont to load: `configured` when set, else the first GM
    // SoundFont of the system that exists; empty when there is none.
    static std::string FindSoundFont(const std::string& configured);

    // Loads the SoundFont unless one is loaded already. Later calls do nothing,
    // whatever they ask for.
    bool ensureLoaded(const std::string& configuredSoundFont);
    bool loaded() const { return soundFontId_ >= 0; }
    int loadCount() const { return loadCount_; }
    // The file of the SoundFont that plays; empty before the first load.
    const std::string& soundFontPath() const { return soundFontPath_; }

    // Plays with `sound` in place of the SoundFont it has: at once while no
    // output renders, else from the moment the last user stops the output,
    // so that the output's thread never sees its synth change. The new synth
    // starts as after reset().
    void useSoundFont(LoadedSoundFont sound);

    struct AudioConfig {
        // "pipewire" (a native client of a PipeWire graph), "pulseaudio"
        // (the program's own output to a PulseAudio server), "file" (a WAV
        // file written in real time, `file`), "jack" (the program's own JACK
        // client), or the name of another FluidSynth driver ("alsa",
        // "sdl2", ...). Empty: pipewire where a PipeWire daemon answers on
        // the session's socket, else pulseaudio, then alsa.
        std::string driver;
        std::string file;
        // The buffer asked of a PulseAudio server.
        double latencySeconds = kDefaultLatencySeconds;
        // Whether the person chose `latencySeconds`: PipeWire is then asked
        // for a cycle that long, else for its own short default.
        bool latencyChosen = false;
        // "jack": the ports go to the system's playback ports.
        bool jackConnect = true;
    };
    // The buffer a PulseAudio server is first asked to hold.
    static constexpr double kDefaultLatencySeconds = PulseOutput::kDefaultLatencySeconds;

    // The drivers a start tries, in order: the one configured, else PipeWire
    // where a PipeWire daemon answers on the session's socket, then
    // PulseAudio, then ALSA.
    static std::vector<std::string> DriversFor(const AudioConfig& config);
    // Where the audio goes and how long a note waits there, for a person:
    // the running output's, else what a start with `config` would ask for.
    struct Destination {
        std::string server;
        double latencySeconds = 0;  // 0: unknown
    };
    Destination destination(const AudioConfig& config) const;

    // Starts the audio output. Counted: every successful start needs one stop.
    bool startAudio(const AudioConfig& config);
    // When the last user stops, the sound fades out (kStopFadeSeconds) and
    // plays out of the output, then whatever is still scheduled is dropped,
    // every note is silenced and the output goes (the "file" output stays,
    // writing silence, until the synth is destroyed, which completes its
    // file). Waits for the fade, up to kStopWaitSeconds beyond it.
    void stopAudio();
    // Long enough that the end makes no click, short enough that STOP still
    // sounds like a stop.
    static constexpr double kStopFadeSeconds = 0.030;
    // What an output holds beyond the buffer it reports (a server's own
    // period, a driver's periods), played out after the fade.
    static constexpr double kStopTrailSeconds = 0.020;
    // An output that no longer renders (its server died) closes all the same.
    static constexpr double kStopWaitSeconds = 0.250;
    bool audioRunning() const { return output_ != nullptr && users_ > 0; }
    // The running output, or null.
    const AudioOutput* audioOutput() const { return users_ > 0 ? output_.get() : nullptr; }
    // Why the last start failed.
    const std::string& audioError() const { return audioError_; }

    // Plays a message at once: it sounds from the next piece of audio that
    // the output renders.
    void send(const ShortMessage& message);
    // Plays a message at `due` (a Clock reading) plus the schedule's fixed
    // latency. A message due now (kDueNow) is played at once, unless a
    // message on its channel is still waiting in the schedule: it then
    // follows that one, so the two keep their order.
    void sendAt(const ShortMessage& message, double due);
    const SynthSchedule& schedule() const { return *schedule_; }
    // Stops every voice at once, without a release; programs and controllers
    // stay as they are.
    void silence();
    // The MIDI system reset: every voice stopped, and every channel back to
    // program 0 with its controllers reset. Reverb and chorus carry on as set.
    void reset();
    // The level of everything the synth renders, in decibels; any thread,
    // at any time. SoundFonts differ in loudness, and this evens them out.
    void setVolumeDb(double volumeDb);
    // That level as a factor.
    float volume() const { return volume_.load(std::memory_order_relaxed); }

    // Renders without an audio output, for offline use: interleaved stereo.
    // Only while no output runs (checked in the test build).
    void render(float* interleaved, int frames);
    // Messages lost because the audio output stopped taking them.
    int lostMessages() const { return lost_; }
    int sampleRate() const { return sampleRate_; }
    fluid_synth_t* synth() const { return synth_; }

  private:
    bool createOutput(const AudioConfig& config);
    // Plays a message at a frame of the schedule (or its next block): on the
    // spot while nothing renders, else through the queue to the output's
    // thread.
    void play(const ShortMessage& message, std::int64_t frame);
    void apply(const ShortMessage& message);
    void take(const MessageQueue::Item& item);
    // On the output's thread: takes what the GUI thread sent, then renders.
    void renderForOutput(float* left, float* right, int step, int frames);
    std::unique_ptr<AudioOutput> createOutput(const std::string& driver, const AudioConfig& config);
    void followSampleRate(int rate);
    // Lets the running output fade out and play what it holds.
    void fadeOut();
    // Only while no output renders.
    void takeSound(LoadedSoundFont& sound);

    const Clock& clock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<SynthSchedule> schedule_;
    std::string audioError_;
    int soundFontId_ = -1;
    std::string soundFontPath_;
    // A sound handed over while the output rendered, taken when it stops.
    std::optional<LoadedSoundFont> pendingSound_;
    int loadCount_ = 0;
    int users_ = 0;
    bool keepOutput_ = false;  // the "file" output stays between opens
    // While an output of our own renders, only its thread touches the synth
    // and the sequencer: everything goes to it through the queue, so the audio
    // thread never waits on a lock that the GUI thread holds.
    bool queued_ = false;
    MessageQueue queue_;
    StopFade fade_;
    std::atomic<float> volume_{1.0f};  // as a factor
    int lost_ = 0;
    int sampleRate_ = 44100;
};

}  // namespace orvane
