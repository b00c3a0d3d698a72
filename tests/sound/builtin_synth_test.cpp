#include "sound/builtin_synth.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"

namespace orvane {
namespace {

std::vector<float> renderMono(BuiltinSynth& synth, double seconds) {
    const int frames = static_cast<int>(seconds * synth.sampleRate());
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    synth.render(stereo.data(), frames);
    std::vector<float> mono(static_cast<size_t>(frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The fundamental by the cumulative mean normalised difference function: the
// first lag whose difference dips below the threshold, refined by a parabola.
double fundamentalHz(const std::vector<float>& x, int rate) {
    const int maxLag = rate / 40;
    const size_t window = x.size() - static_cast<size_t>(maxLag);
    std::vector<double> d(static_cast<size_t>(maxLag) + 1, 0.0);
    for (int lag = 1; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) {
            const double diff = double(x[i]) - x[i + static_cast<size_t>(lag)];
            sum += diff * diff;
        }
        d[static_cast<size_t>(lag)] = sum;
    }
    std::vector<double> cmnd(d.size(), 1.0);
    double running = 0;
    for (size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        cmnd[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    for (size_t lag = 2; lag + 1 < cmnd.size(); ++lag) {
        if (cmnd[lag] < 0.2) {
            while (lag + 1 < cmnd.size() && cmnd[lag + 1] < cmnd[lag]) ++lag;
            const double a = cmnd[lag - 1], b = cmnd[lag], c = cmnd[lag + 1];
            const double shift = (a - c) / (2 * (a - 2 * b + c));
            return rate / (static_cast<double>(lag) + shift);
        }
    }
    return 0;
}

TEST(BuiltinSynth, AMelodyNoteSoundsAtItsPitch) {
    BuiltinSynth synth;
    ASSERT_TRUE(synth.ensureLoaded("")) << "no General MIDI SoundFont installed";
    for (int note : {48, 60, 72, 84}) {
        synth.send(*UnpackShortMessage(PackShortMessage(kProgramChange, 0, 81, 0)));
        synth.send(*UnpackShortMessage(PackShortMessage(kNoteOn, 0, note, 127)));
        const auto audio = renderMono(synth, 0.6);
        synth.send(*UnpackShortMessage(PackShortMessage(kNoteOff, 0, note, 0)));
        renderMono(synth, 1.0);  // let it die away before the next note

        const std::vector<float> steady(audio.begin() + synth.sampleRate() / 5, audio.end());
        EXPECT_GT(rms(steady), 0.01) << "note " << note << " is silent";
        const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        EXPECT_NEAR(fundamentalHz(steady, synth.sampleRate()), expected, expected * 0.01)
            << "note " << note;
    }
}

TEST(BuiltinSynth, SilenceEndsEverySoundingNoteAtOnce) {
    BuiltinSynth synth;
    ASSERT_TRUE(synth.ensureLoaded(""));
    synth.send(*UnpackShortMessage(PackShortMessage(kNoteOn, 0, 60, 127)));
    synth.send(*UnpackShortMessage(PackShortMessage(kNoteOn, 9, 49, 127)));
    EXPECT_GT(rms(renderMono(synth, 0.2)), 0.01);
    EXPECT_GT(fluid_synth_get_active_voice_count(synth.synth()), 0);
    synth.silence();
    renderMono(synth, 0.01);
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth.synth()), 0);
}

TEST(BuiltinSynth, TheSoundFontIsLoadedOncePerRun) {
    QTemporaryDir dir;
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", (dir.path() + "/out.wav").toStdString());
    DefaultMidiSystem system(settings);
    for (int device : {-1, 0, -1}) {
        auto out = test::Opened(system.open(device));
        ASSERT_NE(out, nullptr) << device;
        EXPECT_TRUE(system.builtinSynth().audioRunning());
        out.reset();
        EXPECT_FALSE(system.builtinSynth().audioRunning()) << "the output outlived the last close";
    }
    EXPECT_EQ(system.builtinSynth().loadCount(), 1);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loudest sample of the file between two times, in seconds of audio.
float peakBetween(const std::vector<short>& stereo, double from, double to) {
    const auto first = static_cast<size_t>(std::max(0.0, from) * 44100) * 2;
    const auto last = std::min(stereo.size(), static_cast<size_t>(to * 44100) * 2);
    short peak = 0;
    for (size_t i = first; i < last; ++i) peak = std::max<short>(peak, std::abs(stereo[i]));
    return static_cast<float>(peak) / 32768.0f;
}

// The port is closed and opened again between performances, and when a
// window closes: the file must keep what came before, in its true time, and
// be a complete WAV file once the program's MIDI system is gone.
TEST(BuiltinSynth, TheFileDriverRecordsTheWholeRun) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/run.wav").toStdString();
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", path);
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> opened, closed;
    double runSeconds = 0, goneSeconds = 0;
    {
        DefaultMidiSystem system(settings);
        for (int performance = 0; performance < 2; ++performance) {
            auto out = test::Opened(system.open(-1));
            ASSERT_NE(out, nullptr);
            opened.push_back(secondsSince(start));
            out->send(PackShortMessage(kProgramChange, 0, 0, 0), kDueNow);
            out->send(PackShortMessage(kNoteOn, 0, 60, 127), kDueNow);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            closed.push_back(secondsSince(start));
            out.reset();  // the note is still sounding
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        runSeconds = secondsSince(start);
    }
    // The output writes until the system has gone, however long that takes
    // on a busy machine.
    goneSeconds = secondsSince(start);

    // A plain WAV file, which every reader takes; only past 4 GiB does it
    // become RF64.
    char riff[4] = {};
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(std::fread(riff, 1, 4, raw), 4u);
    std::fclose(raw);
    EXPECT_EQ(std::string(riff, 4), "RIFF");

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    std::vector<short> stereo(static_cast<size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(file, stereo.data(), info.frames), info.frames);
    sf_close(file);

    // From the first open to the end, less what was still to be written:
    // written in real time, it cannot hold more than passed until the
    // system had gone.
    const double fileSeconds = static_cast<double>(info.frames) / info.samplerate;
    EXPECT_GT(fileSeconds, runSeconds - opened[0] - 0.15);
    EXPECT_LT(fileSeconds, goneSeconds - opened[0] + 0.01);
    for (size_t i = 0; i < 2; ++i) {
        const double on = opened[i] - opened[0], off = closed[i] - opened[0];
        const float played = peakBetween(stereo, on + 0.05, off);
        EXPECT_GT(played, 0.01) << "performance " << i;
        // The close silenced the note; only the reverberation's tail is left.
        EXPECT_LT(peakBetween(stereo, off + 0.1, off + 0.25), 0.05f * played) << "close " << i;
    }
}

// The volume beside the SoundFont scales all the synthesizer renders, and
// the device open takes it from the settings.
TEST(BuiltinSynth, TheVolumeScalesTheSoundAndTheOpenTakesItFromTheSettings) {
    const auto note = [](BuiltinSynth& synth) {
        synth.send(*UnpackShortMessage(PackShortMessage(kNoteOn, 0, 60, 127)));
        return renderMono(synth, 0.3);
    };
    BuiltinSynth plain;
    ASSERT_TRUE(plain.ensureLoaded("")) << "no General MIDI SoundFont installed";
    const std::vector<float> full = note(plain);

    QTemporaryDir dir;
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", (dir.path() + "/v.wav").toStdString());
    settings.writeSetting("Orvane", "SYNTH", "VOLUME", "-12");
    DefaultMidiSystem system(settings);
    ASSERT_NE(test::Opened(system.open(-1)), nullptr);  // opened and closed again
    const std::vector<float> quiet = note(system.builtinSynth());
    EXPECT_NEAR(20 * std::log10(rms(quiet) / rms(full)), -12, 0.01);
}

// The last port's close brings a held note down over tens of milliseconds
// and plays that out before the output goes: cut at the music's level, the
// sound would end with a click.
TEST(BuiltinSynth, TheSoundFadesOutWhenTheLastPortCloses) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/stop.wav").toStdString();
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", path);
    {
        DefaultMidiSystem system(settings);
        auto out = test::Opened(system.open(-1));
        ASSERT_NE(out, nullptr);
        out->send(PackShortMessage(kProgramChange, 0, 19, 0), kDueNow);  // an organ: it holds
        out->send(PackShortMessage(kNoteOn, 0, 60, 127), kDueNow);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        out.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> stereo(static_cast<size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, stereo.data(), info.frames), info.frames);
    sf_close(file);

    // Where the sound ends, and its level over a span ending so many seconds
    // before that.
    size_t end = stereo.size();
    while (end > 0 && stereo[end - 1] == 0.0f) --end;
    const auto levelBefore = [&](double from, double to) {
        const auto a = end - 2 * static_cast<size_t>(from * info.samplerate);
        const auto b = end - 2 * static_cast<size_t>(to * info.samplerate);
        return rms(std::vector<float>(stereo.begin() + static_cast<std::ptrdiff_t>(a),
                                      stereo.begin() + static_cast<std::ptrdiff_t>(b)));
    };
    ASSERT_GT(end, 2u * static_cast<size_t>(0.3 * info.samplerate)) << "no sound";
    const double music = levelBefore(0.15, 0.05);
    const double last = levelBefore(0.003, 0);
    EXPECT_GT(music, 0.01);
    EXPECT_LT(20 * std::log10(last / music), -20) << "the sound was cut, not faded";
}

TEST(BuiltinSynth, AMissingSoundFontOrDriverFailsTheOpenAndSaysWhy) {
    const struct {
        const char* key;
        const char* value;
        const char* reason;
    } cases[] = {
        {"SOUNDFONT", "/nonexistent/none.sf2", "SoundFontを読み込めません: /nonexistent/none.sf2"},
        {"AUDIODRIVER", "nosuchdriver",
         "no audio output through FluidSynth's \"nosuchdriver\" driver"},
    };
    for (const auto& c : cases) {
        test::MemorySettings settings;
        settings.writeSetting("Orvane", "SYNTH", c.key, c.value);
        DefaultMidiSystem system(settings);
        testing::internal::CaptureStderr();
        const auto opened = system.open(-1);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(opened) << c.key;
        EXPECT_EQ(opened.message(), c.reason);
        EXPECT_EQ(logged.find("orvane:"), std::string::npos)
            << "the device says nothing itself; whoever opened it does: " << logged;
    }
}

}  // namespace
}  // namespace orvane
