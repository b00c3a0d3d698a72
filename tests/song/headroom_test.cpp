// The built-in synthesizer's level: takes of each pattern, recorded by the
// Composer with the melody held and moving, rendered as `orvane-song wav`
// renders them (the live synthesizer has the same settings).
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "composer/harmony.h"
#include "composer/patterns.h"
#include "song/song_reader.h"
#include "song/song_render.h"
#include "tests/composer/composer_rig.h"

namespace orvane {
namespace {

// The middle angle of a chord's sector on the pad, over the pad's range of
// angles (a quarter turn back from the right to 4.27).
float ChordAngle(int chord) {
    double sum = 0;
    int count = 0;
    for (double angle = -1.57; angle < 4.27; angle += 0.001) {
        if (ChordForAngle(static_cast<float>(angle)) != chord) continue;
        sum += angle;
        ++count;
    }
    return static_cast<float>(sum / std::max(count, 1));
}

// A take of `seconds` in `pattern` at tempo 120: a bar of each chord of a
// I-V-vi-IV-ii-V progression, the melody held through the first seven
// eighths of each bar and moving to a new distance on every beat. As a song,
// it begins with the intro, plays a fill-in in the fourth bar after it and
// ends with the ending after the sixth.
EventTable RecordTake(int pattern, double seconds, bool asSong = false) {
    test::ComposerRig rig(ORVANE_SOURCE_DATA);
    Composer& c = rig.composer;
    for (int i = 0; i < pattern; ++i) {
        c.KeyDown(kKeyRight);
        c.KeyUp(kKeyRight);
    }
    constexpr int kProgression[] = {0, 4, 5, 3, 1, 4};
    constexpr float kDistances[] = {70, 110, 150, 90, 130, 170, 100, 60};
    constexpr double kBeat = 0.5;
    for (int beat = 0; beat * kBeat < seconds; ++beat) {
        const float angle = ChordAngle(kProgression[beat / 4 % 6]);
        const float d = kDistances[beat % 8];
        const float x = 200 + d * std::cos(angle), y = 200 + d * std::sin(angle);
        rig.at(beat * kBeat, [&c, x, y, beat] {
            c.MouseMove(x, y);
            if (beat % 4 == 0) c.MouseDown(kLeftButton, x, y);
        });
        if (beat % 4 == 3) rig.at((beat + 0.5) * kBeat, [&c] { c.MouseUp(kLeftButton, 0, 0); });
    }
    rig.at(seconds, [&c] {
        c.MouseUp(kLeftButton, 0, 0);
        c.StopPerformance();
    });
    if (asSong) {
        constexpr double kBar = 2.0;
        const double intro = c.patterns.SectionSteps(Section::Intro, pattern) / 16.0;
        rig.at(intro + 3 * kBar + 0.3, [&c] { c.KeyDown(kKeyF4); });
        rig.at(intro + 5 * kBar + 0.3, [&c] { c.KeyDown(kKeyF5); });
        c.KeyDown(kKeyF6);
    }
    c.StartRecordMode();
    if (asSong) {
        EXPECT_LT(rig.clock.now() - rig.t0, seconds - 1) << "ended by its ending";
    }
    std::string text;
    for (const std::string& line : c.take.lines()) text += line + "\r\n";
    const SongReadResult song = ReadSongText(text, ".");
    EXPECT_TRUE(song.rejected.empty());
    return song.events;
}

struct Rendered {
    std::vector<float> audio;  // interleaved stereo
    float peak = 0;
    int mostVoices = 0;
};

Rendered Render(const EventTable& events, BuiltinSynth& synth) {
    Rendered r;
    RenderSong(events, synth, [&](const float* samples, int frames) {
        r.audio.insert(r.audio.end(), samples, samples + 2 * frames);
        r.mostVoices = std::max(r.mostVoices, fluid_synth_get_active_voice_count(synth.synth()));
        return true;
    });
    for (const float s : r.audio) r.peak = std::max(r.peak, std::fabs(s));
    return r;
}

double Dbfs(double level) {
    return 20 * std::log10(std::max(level, 1e-12));
}

class Headroom : public testing::Test {
  protected:
    void SetUp() override {
        if (!synth.ensureLoaded("")) GTEST_SKIP() << "no General MIDI SoundFont on this system";
    }
    BuiltinSynth synth;
};

TEST_F(Headroom, NoPatternComesWithin1dBOfFullScale) {
    for (int pattern = 0; pattern < kPatternCount; ++pattern) {
        const Rendered r = Render(RecordTake(pattern, 30), synth);
        EXPECT_LE(Dbfs(r.peak), -1.0) << kPatternNames[static_cast<size_t>(pattern)];
    }
}

// An ending's last hit strikes everything at once.
TEST_F(Headroom, NoSectionComesWithin1dBOfFullScale) {
    for (int pattern = 0; pattern < kPatternCount; ++pattern) {
        const EventTable take = RecordTake(pattern, 30, true);
        const Rendered r = Render(take, synth);
        EXPECT_LE(Dbfs(r.peak), -1.0) << kPatternNames[static_cast<size_t>(pattern)];
    }
}

// "Standard" strikes its pad on every beat while the old chords ring out:
// the most voices of any pattern. Voices beyond the limit are taken from the
// oldest released ones, so the cut must not be heard: at every moment (RMS
// over 50 ms) the render without the limit differs from it by a level far
// under the music's.
TEST_F(Headroom, TheVoiceLimitCutsNothingAudible) {
    const EventTable take = RecordTake(0, 30);
    BuiltinSynth unlimited;
    ASSERT_TRUE(unlimited.ensureLoaded(""));
    fluid_synth_set_polyphony(unlimited.synth(), 1024);
    const Rendered cut = Render(take, synth);
    const Rendered full = Render(take, unlimited);
    ASSERT_EQ(cut.audio.size(), full.audio.size());
    EXPECT_LT(cut.mostVoices, full.mostVoices) << "the limit was never reached";
    const size_t window = 2 * 44100 / 20;
    double worst = 0;
    for (size_t start = 0; start + window <= cut.audio.size(); start += window) {
        double music = 0, difference = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double d = double(cut.audio[i]) - full.audio[i];
            difference += d * d;
            music += double(full.audio[i]) * full.audio[i];
        }
        if (music > 0) worst = std::max(worst, std::sqrt(difference / music));
    }
    EXPECT_LT(Dbfs(worst), -30.0) << "of the music";
}

}  // namespace
}  // namespace orvane
