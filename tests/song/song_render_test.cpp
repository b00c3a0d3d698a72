#include "song/song_render.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "song/song_reader.h"
#include "song/sounding_notes.h"

namespace orvane {
namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kTailFrames = 88256;  // 2 s in whole 64-frame blocks

TEST(RenderPlan, PlacesEachEventOnTheNearestBlockStart) {
    const struct {
        const char* time;
        std::int64_t frame;
    } cases[] = {
        {"0000.00", 0},     {"-000.50", 0},  // before the start: at once
        {"0000.37", 16320},                  // 16317
        {"0000.50", 22080},                  // 22050
        {"0000.32", 14144},                  // 14112, half way: the later block
        {"0002.01", 88640},                  // 88641
    };
    for (const auto& c : cases) {
        const auto song = ReadSongText(std::string(c.time) + "\tOFF\t1\t60\r\n", ".");
        const RenderPlan plan = PlanRender(song.events, kRate);
        ASSERT_EQ(plan.events.size(), 1u) << c.time;
        EXPECT_EQ(plan.events[0].frame, c.frame) << c.time;
        EXPECT_EQ(plan.totalFrames, c.frame + kTailFrames) << c.time;
    }
}

TEST(RenderPlan, EveryHundredthOfASecondLandsWithin32Frames) {
    for (int hundredths = 0; hundredths < 1000; ++hundredths) {
        const double seconds = hundredths / 100.0;
        const auto song =
            ReadSongText(FormatTimeText(seconds, ".") + "\tON\t0\t80\t69\t100\r\n", ".");
        const std::int64_t frame = PlanRender(song.events, kRate).events.at(0).frame;
        EXPECT_EQ(frame % 64, 0) << seconds;
        EXPECT_LE(std::abs(static_cast<double>(frame) - seconds * kRate), 32.0) << seconds;
    }
}

// The Player sends the lines in file order: a line whose time lies before the
// line above it (of any kind) goes right after that one, never earlier.
TEST(RenderPlan, KeepsTheFileOrderAndNoLineSoundsBeforeTheLineAbove) {
    const auto song = ReadSongText(
        "0000.50\tON\t1\t81\t60\t127\r\n"
        "0001.00\tOFF\t1\t60\r\n"
        "0000.25\tON\t1\t81\t62\t127\r\n"  // a restart's times, run backwards
        "0000.75\tcue\t3\r\n"              // sends nothing: not placed
        "0001.50\tcue\t3\r\n"
        "0001.25\tOFF\t1\t62\r\n"
        "0002.00\tOFF\t4\t62\r\n",
        ".");
    const RenderPlan plan = PlanRender(song.events, kRate);
    std::vector<std::pair<int, std::int64_t>> placed;
    for (const auto& p : plan.events) placed.emplace_back(p.event, p.frame);
    EXPECT_EQ(placed, (std::vector<std::pair<int, std::int64_t>>{
                          {0, 22080}, {1, 44096}, {2, 44096}, {5, 66176}, {6, 88192}}));
    EXPECT_EQ(plan.totalFrames, 88192 + kTailFrames);
}

// Renders on the built-in synthesizer with the system's SoundFont.
class SongRender : public testing::Test {
  protected:
    void SetUp() override {
        if (!synth.ensureLoaded("")) GTEST_SKIP() << "no General MIDI SoundFont on this system";
    }
    std::vector<float> render(const std::string& text) {
        const EventTable events = ReadSongText(text, ".").events;
        return render(events, PlanRender(events, synth.sampleRate()));
    }
    std::vector<float> render(const EventTable& events, const RenderPlan& plan) {
        std::vector<float> audio;
        const bool done = RenderSong(events, plan, synth, [&](const float* samples, int frames) {
            audio.insert(audio.end(), samples, samples + 2 * frames);
            return true;
        });
        EXPECT_TRUE(done);
        return audio;
    }

    BuiltinSynth synth;
};

// The first frame that is not silent.
double onset(const std::vector<float>& audio) {
    size_t i = 0;
    while (i < audio.size() && std::fabs(audio[i]) < 1e-4f) ++i;
    const size_t frame = i / 2;  // two samples a frame
    return static_cast<double>(frame);
}

TEST_F(SongRender, ALaterRenderOnTheSameSynthPlacesItsEventsAlike) {
    // A render that ended inside one of the synth's blocks would delay the
    // events of the next render by the rest of that block (56 frames here).
    const std::string song = "0000.33\tON\t0\t80\t60\t100\r\n0000.90\tOFF\t0\t60\r\n";
    const double first = onset(render(song));
    EXPECT_NEAR(first, 0.33 * kRate, 44.1);
    render("0000.00\tON\t3\t19\t40\t127\r\n0000.01\tON\t4\t48\t70\t127\r\n");
    EXPECT_NEAR(onset(render(song)), first, 8);
}

TEST_F(SongRender, FollowsThePlanItIsGiven) {
    // A plan moved by whole blocks: a render that planned again would not follow it.
    const EventTable events = ReadSongText("0000.50\tON\t0\t80\t60\t100\r\n", ".").events;
    RenderPlan plan = PlanRender(events, kRate);
    ASSERT_EQ(plan.events.size(), 1u);
    plan.events[0].frame += 64 * 100;
    plan.totalFrames += 64 * 200;
    const std::vector<float> audio = render(events, plan);
    EXPECT_EQ(audio.size(), 2u * static_cast<size_t>(plan.totalFrames));
    EXPECT_NEAR(onset(audio), static_cast<double>(plan.events[0].frame), 44.1);
}

TEST_F(SongRender, StartsOnASilentSynth) {
    // A note left on the synth before the render is stopped by its reset.
    ShortMessage on;
    on.status = kNoteOn;
    on.data1 = 60;
    on.data2 = 127;
    on.size = 3;
    synth.send(on);
    const std::vector<float> audio = render("0000.50\tOFF\t5\t61\r\n");
    const size_t frames = audio.size() / 2;
    EXPECT_EQ(onset(audio), static_cast<double>(frames));
}

TEST_F(SongRender, NotesLeftSoundingEndAndTheAudioFadesToSilence) {
    // An organ holds its note as long as it is on: here to the last event.
    const std::vector<float> audio =
        render("0000.00\tON\t0\t16\t60\t127\r\n0001.00\tOFF\t5\t60\r\n");
    ASSERT_EQ(audio.size(), 2u * (44096 + kTailFrames));
    auto level = [&](double from, double to) {
        double sum = 0;
        const auto a = static_cast<size_t>(from * kRate) * 2,
                   b = static_cast<size_t>(to * kRate) * 2;
        for (size_t i = a; i < b; ++i) sum += audio[i] * audio[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    };
    EXPECT_GT(level(0.8, 0.9), 0.01);
    EXPECT_LT(level(2.7, 2.8), level(0.8, 0.9) / 100);  // released at the start of the tail
    EXPECT_EQ(audio[audio.size() - 1], 0.0f);
    EXPECT_EQ(audio[audio.size() - 2], 0.0f);
}

// The render writes whole spans between events; the audio is the same, sample
// for sample, as when every 64-frame block was written alone.
TEST_F(SongRender, RenderingInSpansSoundsExactlyAsBlockByBlock) {
    std::string song;
    for (int step = 0; step < 40; ++step) {
        const std::string t = FormatTimeText(step * 0.0625, ".");
        song += t + "\tON\t9\t1\t" + (step % 4 ? "42" : "36") + "\t100\r\n";
        if (step % 8 == 0) {
            for (const int note : {60, 64, 67}) {
                if (step > 0) song += t + "\tOFF\t8\t" + std::to_string(note) + "\r\n";
                song += t + "\tON\t8\t94\t" + std::to_string(note) + "\t90\r\n";
            }
        }
        song += t + "\tON\t1\t81\t" + std::to_string(72 + step % 5) + "\t120\r\n";
    }
    const EventTable events = ReadSongText(song, ".").events;
    const RenderPlan plan = PlanRender(events, kRate);
    const std::vector<float> spans = render(events, plan);
    const int spanVoices = fluid_synth_get_active_voice_count(synth.synth());

    // A synth of its own: the reset before a render leaves the reverberation.
    BuiltinSynth byBlock;
    ASSERT_TRUE(byBlock.ensureLoaded(""));
    byBlock.reset();
    std::vector<float> blocks;
    std::array<float, 2 * SynthSchedule::kBlockFrames> block{};
    const auto renderTo = [&](std::int64_t frame) {
        while (static_cast<std::int64_t>(blocks.size() / 2) < frame) {
            byBlock.render(block.data(), SynthSchedule::kBlockFrames);
            blocks.insert(blocks.end(), block.begin(), block.end());
        }
    };
    SoundingNotes sounding;
    for (const RenderPlan::Placed& placed : plan.events) {
        renderTo(placed.frame);
        for (const ShortMessage& m : events.messages(placed.event)) {
            byBlock.send(m);
            sounding.track(m);
        }
    }
    for (const ShortMessage& off : sounding.endAll()) byBlock.send(off);
    renderTo(plan.totalFrames);
    EXPECT_EQ(fluid_synth_get_active_voice_count(byBlock.synth()), spanVoices);

    // Up to the fade that the render puts on its last tenth of a second.
    const auto compared = static_cast<std::ptrdiff_t>(2 * (plan.totalFrames - kRate / 10));
    ASSERT_EQ(spans.size(), blocks.size());
    EXPECT_TRUE(std::equal(spans.begin(), spans.begin() + compared, blocks.begin()));
    EXPECT_GT(*std::max_element(spans.begin(), spans.end()), 0.05f);
}

TEST_F(SongRender, StopsWhenTheSinkFailsAndTellsProgress) {
    const auto song = ReadSongText("0003.00\tOFF\t1\t60\r\n", ".");
    std::int64_t received = 0, reported = 0, total = 0;
    const bool done = RenderSong(
        song.events, synth,
        [&](const float*, int frames) {
            received += frames;
            return received < kRate;
        },
        [&](std::int64_t framesDone, std::int64_t framesTotal) {
            reported = framesDone;
            total = framesTotal;
        });
    EXPECT_FALSE(done);
    EXPECT_GE(received, kRate);
    EXPECT_LT(received, 2 * kRate);  // not a piece more than it must
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, received);  // the failed piece is not counted as done
    EXPECT_EQ(total, 132288 + kTailFrames);
}

}  // namespace
}  // namespace orvane
