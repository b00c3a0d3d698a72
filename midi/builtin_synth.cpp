#include "midi/builtin_synth.h"

#include <algorithm>

#include <fluidsynth.h>

#include <filesystem>

namespace orvane {
namespace {

// Seven periods of 64 frames give about 10 ms of output latency. Scheduled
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

void quietLog(int, const char*, void*) {}

void installLogFilter() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, quietLog, nullptr);
    }
}

const Clock& defaultClock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace

BuiltinSynth::BuiltinSynth() : BuiltinSynth(defaultClock()) {}

BuiltinSynth::BuiltinSynth(const Clock& clock, int renderThreads) : clock_(clock) {
    installLogFilter();
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setint(settings_, "audio.period-size", kPeriodSize);
    fluid_settings_setint(settings_, "audio.periods", kPeriods);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 0);
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    fluid_settings_setint(settings_, "synth.polyphony", kPolyphony);
    fluid_settings_setint(settings_, "synth.cpu-cores", std::max(1, renderThreads));
    synth_ = new_fluid_synth(settings_);
    if (synth_) schedule_ = std::make_unique<SynthSchedule>(synth_, clock_, sampleRate_);
}

BuiltinSynth::~BuiltinSynth() {
    // The driver first: nothing may render while the sequencer goes.
    if (driver_) delete_fluid_audio_driver(driver_);
    schedule_.reset();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

std::string BuiltinSynth::FindSoundFont(const std::string& configured) {
    if (!configured.empty()) return configured;
    namespace fs = std::filesystem;
    for (const char* candidate : {"/usr/share/sounds/sf2/default-GM.sf2",
                                  "/usr/share/sounds/sf2/FluidR3_GM.sf2",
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
    return loaded();
}

bool BuiltinSynth::startAudio(const std::string& driver, const std::string& file) {
    if (!loaded()) return false;
    if (!driver_ && !createDriver(driver, file)) return false;
    ++users_;
    return true;
}

bool BuiltinSynth::createDriver(const std::string& driver, const std::string& file) {
    std::vector<std::string> drivers;
    if (driver.empty()) {
        drivers = {"pulseaudio", "alsa"};
    } else {
        drivers = {driver};
    }
    if (!file.empty()) {
        fluid_settings_setstr(settings_, "audio.file.name", file.c_str());
        fluid_settings_setstr(settings_, "audio.file.type", "wav");
        fluid_settings_setstr(settings_, "audio.file.format", "s16");
    }
    // A fresh sequencer for every audio session, made while nothing renders:
    // its ticks start from zero and last for hours.
    schedule_ = std::make_unique<SynthSchedule>(synth_, clock_, sampleRate_);
    for (const auto& name : drivers) {
        fluid_settings_setstr(settings_, "audio.driver", name.c_str());
        driver_ = new_fluid_audio_driver(settings_, synth_);
        // A new "file" driver starts its file afresh: it records the whole
        // run instead, and finishes the file when the synth goes.
        keepDriver_ = name == "file";
        if (driver_) return true;
    }
    return false;
}

void BuiltinSynth::stopAudio() {
    if (users_ > 0 && --users_ > 0) return;
    if (driver_ && !keepDriver_) {
        delete_fluid_audio_driver(driver_);
        driver_ = nullptr;
    }
    if (schedule_) schedule_->dropPending();
    silence();
}

void BuiltinSynth::send(const ShortMessage& m) {
    if (!synth_) return;
    const int ch = m.channel();
    switch (m.kind()) {
        case kNoteOff: fluid_synth_noteoff(synth_, ch, m.data1); break;
        case kNoteOn:
            if (m.data2 == 0) {
                fluid_synth_noteoff(synth_, ch, m.data1);
            } else {
                fluid_synth_noteon(synth_, ch, m.data1, m.data2);
            }
            break;
        case 0xA0: fluid_synth_key_pressure(synth_, ch, m.data1, m.data2); break;
        case 0xB0: fluid_synth_cc(synth_, ch, m.data1, m.data2); break;
        case kProgramChange: fluid_synth_program_change(synth_, ch, m.data1); break;
        case 0xD0: fluid_synth_channel_pressure(synth_, ch, m.data1); break;
        case 0xE0: fluid_synth_pitch_bend(synth_, ch, m.data1 | (m.data2 << 7)); break;
        default: break;
    }
}

void BuiltinSynth::sendAt(const ShortMessage& message, double due) {
    if (!schedule_ || !schedule_->send(message, due)) send(message);
}

void BuiltinSynth::silence() {
    if (!synth_) return;
    fluid_synth_all_sounds_off(synth_, -1);  // -1: every channel
}

void BuiltinSynth::reset() {
    if (synth_) fluid_synth_system_reset(synth_);
}

void BuiltinSynth::render(float* interleaved, int frames) {
    fluid_synth_write_float(synth_, frames, interleaved, 0, 2, interleaved, 1, 2);
}

}  // namespace orvane
