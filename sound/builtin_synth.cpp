#include "sound/builtin_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "midi/midi_output.h"
#include "platform/log.h"
#include "platform/translate.h"
#include "sound/file_output.h"
#include "sound/jack_audio_output.h"
#include "sound/pipewire_output.h"
#include "sound/pulse_output.h"

namespace orvane {
namespace {

// For FluidSynth's own drivers (alsa, sdl2, ...): seven periods of 64
// frames give about 10 ms of output latency. Scheduled
// notes land on FluidSynth's 64-frame blocks whatever the period; the short
// period keeps notes played at once (send) within about 2 ms of their moment.
constexpr int kPeriodSize = 64;
constexpr int kPeriods = 7;

// The loudest pattern ("Standard", its pad struck on every beat while the
// old chords ring out) peaked at +1.5 dBFS at FluidSynth's gain of 0.2, in
// two-minute takes with the melody held and moving; 3.5 dB less puts it at
// -2 dBFS, a decibel of room under -1 dBFS for other takes. Live play and
// the offline render share it, so they agree.
constexpr double kGain = 0.134;
// "Standard" keeps about 105 voices sounding, most of them long released.
// FluidSynth takes the oldest released voices first when it runs out; at 80
// what is cut stays more than 35 dB under the music at every moment.
constexpr int kPolyphony = 80;

// The rate every synth is made at; an output may move it (followSampleRate).
constexpr int kSampleRate = 44100;

void quietLog(int, const char*, void*) {}

// Where FluidSynth's errors go while this thread loads a SoundFont: they say
// why it refused, for the person's message. Elsewhere they go to standard
// error as FluidSynth writes them.
thread_local std::string* loadError = nullptr;

void errorLog(int level, const char* message, void* data) {
    if (!loadError) {
        fluid_default_log_function(level, message, data);
    } else if (loadError->empty()) {
        *loadError = message;
    }
}

// Deprecated for changes while the synth plays, which these never are.
void setSynthRate(fluid_synth_t* synth, int rate) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth, static_cast<float>(rate));
#pragma GCC diagnostic pop
}

// One of FluidSynth's own audio drivers ("alsa", "sdl2", ...), which calls
// the program's render on a thread of its own, so that nothing but the
// output's thread touches the synth while it plays.
class FluidDriverOutput final : public AudioOutput {
  public:
    static Result<std::unique_ptr<FluidDriverOutput>> Start(fluid_settings_t* settings,
                                                            RenderAudio render,
                                                            const std::string& name) {
        std::unique_ptr<FluidDriverOutput> output(new FluidDriverOutput(std::move(render), name));
        fluid_settings_setstr(settings, "audio.driver", name.c_str());
        output->driver_ = new_fluid_audio_driver2(settings, Render, output.get());
        if (!output->driver_) {
            return Status::Failed("no audio output through FluidSynth's \"" + name + "\" driver");
        }
        return output;
    }
    std::string describe() const override { return "FluidSynth's \"" + name_ + "\" driver"; }
    std::string server() const override { return "FluidSynth " + name_; }
    ~FluidDriverOutput() override {
        if (driver_) delete_fluid_audio_driver(driver_);
    }
    FluidDriverOutput(const FluidDriverOutput&) = delete;
    FluidDriverOutput& operator=(const FluidDriverOutput&) = delete;

  private:
    FluidDriverOutput(RenderAudio render, std::string name)
        : render_(std::move(render)), name_(std::move(name)) {}
    static int Render(void* self, int frames, int, float*[], int outputs, float* out[]) {
        if (outputs < 2) return FLUID_FAILED;
        static_cast<FluidDriverOutput*>(self)->render_(out[0], out[1], 1, frames);
        return FLUID_OK;
    }
    RenderAudio render_;
    std::string name_;
    fluid_audio_driver_t* driver_ = nullptr;
};

// The node latency asked of PipeWire, in frames at its reference rate: the
// latency the person chose, else one short cycle.
int pipeWireLatencyFrames(const BuiltinSynth::AudioConfig& config) {
    if (!config.latencyChosen) return PipeWireOutput::kDefaultLatencyFrames;
    const double frames = config.latencySeconds * PipeWireOutput::kLatencyRate;
    return std::max(1, static_cast<int>(std::lround(frames)));
}

// Once per process, on whichever thread comes first.
void installLogFilter() {
    static const bool installed = [] {
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, quietLog, nullptr);
        }
        fluid_set_log_function(FLUID_ERR, errorLog, nullptr);
        return true;
    }();
    (void)installed;
}

fluid_settings_t* newSettings(int renderThreads) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings, "audio.period-size", kPeriodSize);
    fluid_settings_setint(settings, "audio.periods", kPeriods);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
    fluid_settings_setnum(settings, "synth.gain", kGain);
    fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    fluid_settings_setint(settings, "synth.cpu-cores", std::max(1, renderThreads));
    return settings;
}

// What FluidSynth would only log: a file that cannot be read, or that is
// no SoundFont at all (a RIFF file of the form "sfbk").
Status CheckSoundFontFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Status::Failed(std::strerror(errno));
    char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) return Status::Failed(std::strerror(error));
    if (got < sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0) {
        return Status::Failed(Tr("BuiltinSynth", "SoundFontのファイルではありません"));
    }
    return {};
}

const Clock& defaultClock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace

BuiltinSynth::BuiltinSynth() : BuiltinSynth(defaultClock()) {}

Result<LoadedSoundFont> LoadedSoundFont::Load(const std::string& path) {
    installLogFilter();
    if (Status readable = CheckSoundFontFile(path); !readable) return readable;
    LoadedSoundFont sound;
    sound.settings_ = newSettings(1);
    sound.synth_ = new_fluid_synth(sound.settings_);
    if (!sound.synth_) return Status::Failed("FluidSynth made no synth");
    std::string error;
    loadError = &error;
    sound.id_ = fluid_synth_sfload(sound.synth_, path.c_str(), 1);
    loadError = nullptr;
    if (sound.id_ < 0) {
        std::string reason = Tr("BuiltinSynth", "壊れているか、読めない形式のSoundFontです");
        return Status::Failed(error.empty() ? reason : reason + " (FluidSynth: " + error + ")");
    }
    sound.path_ = path;
    return sound;
}

LoadedSoundFont::LoadedSoundFont(LoadedSoundFont&& other) noexcept
    : settings_(std::exchange(other.settings_, nullptr)),
      synth_(std::exchange(other.synth_, nullptr)),
      id_(std::exchange(other.id_, -1)),
      path_(std::move(other.path_)) {}

LoadedSoundFont& LoadedSoundFont::operator=(LoadedSoundFont&& other) noexcept {
    std::swap(settings_, other.settings_);
    std::swap(synth_, other.synth_);
    std::swap(id_, other.id_);
    std::swap(path_, other.path_);
    return *this;
}

LoadedSoundFont::~LoadedSoundFont() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

BuiltinSynth::BuiltinSynth(const Clock& clock, int renderThreads) : clock_(clock) {
    installLogFilter();
    settings_ = newSettings(renderThreads);
    synth_ = new_fluid_synth(settings_);
    schedule_ = std::make_unique<SynthSchedule>(clock_, sampleRate_);
}

BuiltinSynth::~BuiltinSynth() {
    // The output first: nothing may render while the synth goes.
    output_.reset();
    schedule_.reset();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

std::string BuiltinSynth::FindSoundFont(const std::string& configured) {
    if (!configured.empty()) return configured;
    namespace fs = std::filesystem;
    for (const char* candidate :
         {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return {};
}

bool BuiltinSynth::ensureLoaded(const std::string& configuredSoundFont) {
    if (loaded()) return true;
    if (!synth_) return false;
    const std::string path = FindSoundFont(configuredSoundFont);
    if (path.empty()) return false;
    ++loadCount_;
    // FLUID_FAILED (-1) when it cannot be loaded: loaded() stays false.
    soundFontId_ = fluid_synth_sfload(synth_, path.c_str(), 1);
    if (loaded()) soundFontPath_ = path;
    return loaded();
}

void BuiltinSynth::useSoundFont(LoadedSoundFont sound) {
    if (queued_) {
        pendingSound_ = std::move(sound);
    } else {
        takeSound(sound);
    }
}

// The old synth leaves with `sound`. The new one plays at the rate the
// outputs last asked for.
void BuiltinSynth::takeSound(LoadedSoundFont& sound) {
    assert(!queued_ && "an audio output renders this synth");
    std::swap(settings_, sound.settings_);
    std::swap(synth_, sound.synth_);
    std::swap(soundFontPath_, sound.path_);
    soundFontId_ = std::exchange(sound.id_, soundFontId_);
    if (sampleRate_ != kSampleRate) setSynthRate(synth_, sampleRate_);
}

bool BuiltinSynth::startAudio(const AudioConfig& config) {
    if (!loaded()) return false;
    if (users_ == 0) {
        // Whoever opened the device tells of the failure, once.
        if (!createOutput(config)) return false;
        LogVerbose("sound: " + output_->describe());
    }
    ++users_;
    return true;
}

bool BuiltinSynth::createOutput(const AudioConfig& config) {
    // A fresh schedule for every audio session, made while nothing renders:
    // its frames count from the session's first.
    if (output_ && keepOutput_) {
        schedule_ = std::make_unique<SynthSchedule>(clock_, sampleRate_);
        queued_ = true;
        static_cast<FileOutput*>(output_.get())->resume();
        return true;
    }
    schedule_ = std::make_unique<SynthSchedule>(clock_, sampleRate_);
    const std::vector<std::string> drivers = DriversFor(config);
    audioError_.clear();
    for (const auto& name : drivers) {
        output_ = createOutput(name, config);
        // A new file output starts its file afresh: it records the whole run
        // instead, and finishes the file when the synth goes.
        keepOutput_ = name == "file";
        queued_ = true;
        if (output_) return true;
    }
    return false;
}

std::vector<std::string> BuiltinSynth::DriversFor(const AudioConfig& config) {
    if (!config.driver.empty()) return {config.driver};
    if (PipeWireOutput::ServerAnswers()) return {"pipewire", "pulseaudio", "alsa"};
    return {"pulseaudio", "alsa"};
}

BuiltinSynth::Destination BuiltinSynth::destination(const AudioConfig& config) const {
    if (const AudioOutput* output = audioOutput()) {
        return {output->server(), output->latencySeconds()};
    }
    const std::string driver = DriversFor(config).front();
    if (driver == "pipewire") {
        return {"PipeWire",
                static_cast<double>(pipeWireLatencyFrames(config)) / PipeWireOutput::kLatencyRate};
    }
    if (driver == "pulseaudio") return {"PulseAudio", config.latencySeconds};
    if (driver == "jack") return {"JACK", 0};
    if (driver == "file") return {"WAV", 0};
    return {"FluidSynth " + driver, 0};
}

std::unique_ptr<AudioOutput> BuiltinSynth::createOutput(const std::string& driver,
                                                        const AudioConfig& config) {
    const RenderAudio render = [this](float* left, float* right, int step, int frames) {
        renderForOutput(left, right, step, frames);
    };
    // The first failure is the one the user is told of.
    const auto adopt = [this](auto started) -> std::unique_ptr<AudioOutput> {
        if (started) return std::move(*started);
        if (audioError_.empty()) audioError_ = started.message();
        return nullptr;
    };
    if (driver == "pulseaudio") {
        PulseOutput::Options options;
        options.latencySeconds = config.latencySeconds;
        options.maxLatencySeconds = std::max(config.latencySeconds, options.maxLatencySeconds);
        return adopt(PulseOutput::Start(render, sampleRate_, options));
    }
    if (driver == "pipewire") {
        PipeWireOutput::Options options;
        options.latencyFrames = pipeWireLatencyFrames(config);
        auto pipeWire = PipeWireOutput::Open(options);
        if (!pipeWire) return adopt(std::move(pipeWire));
        followSampleRate((*pipeWire)->sampleRate());
        if (Status started = (*pipeWire)->start(render); !started) {
            return adopt(Result<std::unique_ptr<PipeWireOutput>>(started));
        }
        return adopt(std::move(pipeWire));
    }
    if (driver == "file") return adopt(FileOutput::Start(render, sampleRate_, config.file));
    if (driver == "jack") {
        auto jack = JackAudioOutput::Open({config.jackConnect});
        if (!jack) return adopt(std::move(jack));
        followSampleRate((*jack)->sampleRate());
        // The schedule follows the server's frame clock, an xrun included.
        (*jack)->start(render, [this](double age) { schedule_->followServer(clock_.now() - age); });
        return adopt(std::move(jack));
    }
    return adopt(FluidDriverOutput::Start(settings_, render, driver));
}

// A server that runs at another rate than the synth would play it too fast
// or too slow. Only while nothing renders: the schedule is made anew for the
// rate, and FluidSynth retunes its voices and effects.
void BuiltinSynth::followSampleRate(int rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    setSynthRate(synth_, rate);
    schedule_ = std::make_unique<SynthSchedule>(clock_, sampleRate_);
}

void BuiltinSynth::stopAudio() {
    if (users_ == 0 || --users_ > 0) return;
    fadeOut();
    LogVerbose("sound closes: " + output_->describe());
    if (keepOutput_) {
        static_cast<FileOutput*>(output_.get())->pause();
    } else {
        output_.reset();
    }
    fade_.reset();
    // Nothing renders now: what the output did not take is applied here, so
    // the silence below ends it too.
    queued_ = false;
    queue_.drain([this](const MessageQueue::Item& item) { take(item); });
    if (schedule_) schedule_->dropPending();
    silence();
    if (pendingSound_) {
        takeSound(*pendingSound_);
        pendingSound_.reset();
    }
}

void BuiltinSynth::fadeOut() {
    const auto frames = [this](double seconds) {
        return static_cast<std::int64_t>(std::lround(seconds * sampleRate_));
    };
    fade_.start(frames(kStopFadeSeconds), output_->bufferFrames() + frames(kStopTrailSeconds));
    const double playOut = kStopFadeSeconds + kStopTrailSeconds +
                           static_cast<double>(output_->bufferFrames()) / sampleRate_;
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(playOut + kStopWaitSeconds);
    while (!fade_.finished() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BuiltinSynth::send(const ShortMessage& message) {
    play(message, SynthSchedule::kNextBlock);
}

void BuiltinSynth::play(const ShortMessage& message, std::int64_t frame) {
    if (!synth_) return;
    if (!queued_) {
        take({message, frame});
    } else if (!queue_.push({message, frame})) {
        ++lost_;
    }
}

// While nothing renders, a message for the next block sounds from the next
// render as it would from the schedule.
void BuiltinSynth::take(const MessageQueue::Item& item) {
    const auto applyNow = [this](const ShortMessage& m) { apply(m); };
    if (!queued_ && item.frame == SynthSchedule::kNextBlock) {
        apply(item.message);
    } else {
        schedule_->add(item.message, item.frame, applyNow);
    }
}

void BuiltinSynth::renderForOutput(float* left, float* right, int step, int frames) {
    queue_.drain([this](const MessageQueue::Item& item) { take(item); });
    schedule_->render(
        frames, [this](const ShortMessage& m) { apply(m); },
        [&](int offset, int count) {
            fluid_synth_write_float(synth_, count, left + offset * step, 0, step,
                                    right + offset * step, 0, step);
        });
    fade_.apply(left, right, step, frames,
                [this] { return fluid_synth_get_active_voice_count(synth_) == 0; });
    const float volume = volume_.load(std::memory_order_relaxed);
    if (volume == 1.0f) return;
    for (int i = 0; i < frames; ++i) {
        left[i * step] *= volume;
        right[i * step] *= volume;
    }
}

void BuiltinSynth::setVolumeDb(double volumeDb) {
    volume_.store(static_cast<float>(std::pow(10.0, volumeDb / 20)), std::memory_order_relaxed);
}

void BuiltinSynth::apply(const ShortMessage& m) {
    const int ch = m.channel();
    switch (m.kind()) {
        case kNoteOff:
            fluid_synth_noteoff(synth_, ch, m.data1);
            break;
        case kNoteOn:
            if (m.data2 == 0) {
                fluid_synth_noteoff(synth_, ch, m.data1);
            } else {
                fluid_synth_noteon(synth_, ch, m.data1, m.data2);
            }
            break;
        case kKeyPressure:
            fluid_synth_key_pressure(synth_, ch, m.data1, m.data2);
            break;
        case kControlChange:
            fluid_synth_cc(synth_, ch, m.data1, m.data2);
            break;
        case kProgramChange:
            fluid_synth_program_change(synth_, ch, m.data1);
            break;
        case kChannelPressure:
            fluid_synth_channel_pressure(synth_, ch, m.data1);
            break;
        case kPitchBend:
            fluid_synth_pitch_bend(synth_, ch, m.data1 | (m.data2 << 7));
            break;
        default:
            break;
    }
}

void BuiltinSynth::sendAt(const ShortMessage& message, double due) {
    // A message due now skips the schedule's latency: a live note answers
    // the hand at once.
    play(message, schedule_->place(message, due));
}

void BuiltinSynth::silence() {
    if (!synth_) return;
    fluid_synth_all_sounds_off(synth_, -1);  // -1: every channel
}

void BuiltinSynth::reset() {
    if (synth_) fluid_synth_system_reset(synth_);
}

void BuiltinSynth::render(float* interleaved, int frames) {
    // Two threads must never render one synth.
    assert(!queued_ && "an audio output renders this synth");
    renderForOutput(interleaved, interleaved + 1, 2, frames);
}

}  // namespace orvane
