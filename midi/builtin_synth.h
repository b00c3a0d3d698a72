#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/short_message.h"
#include "midi/synth_schedule.h"
#include "platform/clock.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace orvane {

// The built-in General MIDI synthesizer: one FluidSynth synth with a GM
// SoundFont, loaded once per run, and an audio driver that runs only while an
// output is open; the "file" driver runs from the first open to the end, so
// that its WAV file holds the whole run. May only be used from the GUI thread (FluidSynth renders
// on its own audio thread). Messages with a due time are placed on the rendered audio through
// FluidSynth's sequencer, one fixed latency after their moment on `clock`.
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

    // Starts the audio driver: `driver` names a FluidSynth driver (empty: try
    // pulseaudio, then alsa); `file` is the WAV file of the "file" driver.
    // Counted: every successful start needs one stop.
    bool startAudio(const std::string& driver, const std::string& file);
    // When the last user stops, whatever is still scheduled is dropped, every
    // note is silenced and the driver goes (the "file" driver stays, writing
    // silence, until the synth is destroyed, which completes its file).
    void stopAudio();
    bool audioRunning() const { return driver_ != nullptr; }

    // Plays a message at once, at the next audio period.
    void send(const ShortMessage& message);
    // Plays a message at `due` (a Clock reading, or kDueNow) plus the
    // schedule's fixed latency.
    void sendAt(const ShortMessage& message, double due);
    const SynthSchedule& schedule() const { return *schedule_; }
    // Stops every voice at once, without a release; programs and controllers
    // stay as they are.
    void silence();
    // The MIDI system reset: every voice stopped, and every channel back to
    // program 0 with its controllers reset. Reverb and chorus carry on as set.
    void reset();

    // Renders without an audio driver, for offline use: interleaved stereo.
    void render(float* interleaved, int frames);
    int sampleRate() const { return sampleRate_; }
    fluid_synth_t* synth() const { return synth_; }

private:
  bool createDriver(const std::string& driver, const std::string& file);

  const Clock& clock_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  std::unique_ptr<SynthSchedule> schedule_;
  int soundFontId_ = -1;
  int loadCount_ = 0;
  int users_ = 0;
  bool keepDriver_ = false;
  int sampleRate_ = 44100;
};

}  // namespace orvane
