// orvane-song's command line, run in-process where the test needs to steer
// the clock, the settings or the terminal.
#include "tools/song/song_tool.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "sound/builtin_synth.h"
#include "tests/support/files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

// A clock that moves on by a fixed step at every reading.
class SteppingClock final : public Clock {
  public:
    // Each reading first adds the step and then returns the total, so a clock with step 0.5 reads
    // 0.5, 1.0, 1.5 and never reads 0.
    explicit SteppingClock(double step) : step_(step) {}
    double now() const override { return now_ += step_; }

  private:
    double step_;
    // This is mutable so that the const now() can still move the time on at every reading.
    mutable double now_ = 0;
};

// Each test gets a fresh temporary folder, two captured streams, settings kept in memory, and a
// clock that never moves. A test may point `clock` at another clock before it calls run().
class SongToolTest : public testing::Test {
  protected:
    // Both streams are emptied first, so each check sees only this call's output. The context
    // reads `clock` at call time, so a clock swapped in later applies to every later run.
    int run(const std::vector<std::string>& args, bool terminal = false) {
        out.str({});
        err.str({});
        const SongToolContext context{out, err, settings, *clock, terminal};
        return RunSongTool(args, context);
    }
    // Every call writes to the same song.ovs, replacing any song an earlier call wrote.
    std::string song(const std::string& text) {
        std::string path = dir.filePath("song.ovs").toStdString();
        test::WriteFile(path, text);
        return path;
    }
    std::string output(const char* name) const { return dir.filePath(name).toStdString(); }
    bool exists(const std::string& path) const {
        return QFile::exists(QString::fromStdString(path));
    }

    QTemporaryDir dir;
    std::ostringstream out, err;
    test::MemorySettings settings;
    test::VirtualClock stillClock;
    // This is a pointer so a test can put in a clock of its own. That clock must outlive the run()
    // calls that use it.
    const Clock* clock = &stillClock;
};

// Each bad command line must end with kExitUsage, name its fault on err, add the --help hint, and
// print nothing on out.
TEST_F(SongToolTest, AWrongCommandLineSaysWhatIsWrong) {
    // The song itself is well formed, so every failure below comes from the arguments alone.
    const std::string s = song("0000.00\tOFF\t1\t60\r\n");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no command given"},
        {{"play", s}, "unknown command play"},
        {{"info"}, "info needs a song file"},
        {{"midi", s}, "midi needs a song file and an output"},
        {{"info", s, "extra.txt"}, "too many files for info: extra.txt"},
        {{"midi", "--tempo=90", s, "x.mid"}, "unknown option --tempo=90 for midi"},
        {{"midi", "--soundfont", "gm.sf2", s, "x.mid"}, "unknown option --soundfont for midi"},
        {{"wav", s, "x.wav", "--soundfont"}, "--soundfont needs a file"},
        {{"info", "--decimal-point=", s}, "--decimal-point needs a separator"},
        {{"midi", s, s}, "is the song file itself"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), kExitUsage) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("Try 'orvane-song --help'."), std::string::npos);
        EXPECT_EQ(out.str(), "");
    }
    // The folder still holds just the song, so none of the cases wrote a file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"song.ovs"});
}

TEST_F(SongToolTest, HelpForTheToolAndEachCommand) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--help"}, "Usage: orvane-song COMMAND"},
        {{"-h"}, "Usage: orvane-song COMMAND"},
        {{"info", "--help"}, "Usage: orvane-song info"},
        {{"midi", "a.ovs", "-h"}, "Usage: orvane-song midi"},
        {{"wav", "--help"}, "Usage: orvane-song wav"},
    };
    // Help goes to out with kExitDone, even when -h comes after a song file.
    for (const auto& [args, usage] : cases) {
        EXPECT_EQ(run(args), kExitDone) << usage;
        EXPECT_TRUE(out.str().starts_with(usage)) << out.str();
        EXPECT_EQ(err.str(), "");
    }
}

TEST_F(SongToolTest, TheDecimalPointIsTheOneTheSongWasWrittenWith) {
    // The song's times use a comma, so `info` with ',' reads the end time 1,25 and prints the
    // duration in the same form.
    const std::string s = song("0000,50\tON\t1\t81\t60\t127\r\n0001,25\tOFF\t1\t60\r\n");
    EXPECT_EQ(run({"info", "--decimal-point", ",", s}), kExitDone);
    EXPECT_NE(out.str().find("duration  0001,25 s"), std::string::npos) << out.str();
    // With '.' as the separator the times no longer parse, so no events are read. The result is
    // kExitNoEvents and no MIDI file.
    EXPECT_EQ(run({"midi", "--decimal-point=.", s, output("dot.mid")}), kExitNoEvents);
    EXPECT_FALSE(exists(output("dot.mid")));
}

TEST_F(SongToolTest, ExportsNameTwentyLinesLeftOutAndInfoNamesThemAll) {
    std::string text;
    // Each of these 25 lines lacks fields, so every one of them is left out.
    for (int i = 0; i < 25; ++i) text += "0000.00\tON\t1\r\n";
    // A single well-formed line follows, so the export still has an event to write.
    const std::string s = song(text + "0000.50\tOFF\t1\t60\r\n");
    // An export names only the first 20 lines it left out and then counts the rest: 25 − 20 = 5.
    EXPECT_EQ(run({"midi", s, output("out.mid")}), kExitLinesLeftOut);
    EXPECT_NE(err.str().find("left out line 20: "), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("left out line 21: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(": 5 more lines left out; 'orvane-song info' lists them all\n"),
              std::string::npos)
        << err.str();
    // `info` reports the same exit code but lists all 25 lines on out, and nothing on err.
    EXPECT_EQ(run({"info", s}), kExitLinesLeftOut);
    EXPECT_NE(out.str().find("left out  25 lines\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n  line 25: a field is missing"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST_F(SongToolTest, ASongLongerThanAWavFileHoldsIsExportedAsMidiOnly) {
    // A day and more: a WAV file's 4 GiB hold less than seven hours.
    const std::string s = song("0000.00\tON\t1\t81\t60\t127\r\n99999.00\tOFF\t1\t60\r\n");
    EXPECT_EQ(run({"wav", s, output("long.wav")}), kExitUnwritable);
    // The length reported is the last event plus two seconds: 99999.00 becomes 100001.00 here, as
    // 10.00 becomes 12.00 in the progress test.
    EXPECT_NE(err.str().find("the song lasts 100001.00 s, longer than a WAV file holds"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(exists(output("long.wav")));
    // The same song still exports as MIDI, since the limit applies only to WAV.
    EXPECT_EQ(run({"midi", s, output("long.mid")}), kExitDone) << err.str();
}

TEST_F(SongToolTest, TheSoundFontComesFromTheSettingsOrTheCommandLine) {
    const std::string s = song("0000.00\tON\t0\t0\t60\t100\r\n");
    // The setting names a file that does not exist, so the render fails with kExitNoSoundFont and
    // writes no WAV.
    settings.writeSetting("Orvane", "SYNTH", "SOUNDFONT", output("missing.sf2"));
    EXPECT_EQ(run({"wav", s, output("a.wav")}), kExitNoSoundFont);
    EXPECT_NE(err.str().find("cannot load the SoundFont " + output("missing.sf2")),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(exists(output("a.wav")));

    const std::string system = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!QFile::exists(QString::fromStdString(system))) GTEST_SKIP() << "no " << system;
    // --soundfont on the command line takes the place of the setting. This half is skipped where
    // that SoundFont is not installed.
    EXPECT_EQ(run({"wav", "--soundfont", system, s, output("b.wav")}), kExitDone) << err.str();
    EXPECT_TRUE(exists(output("b.wav")));
}

// The render plays at the volume saved beside the SoundFont, as the program's
// own exports do.
TEST_F(SongToolTest, TheVolumeComesFromTheSettings) {
    if (BuiltinSynth::FindSoundFont("").empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const std::string s = song("0000.00\tON\t0\t0\t60\t100\r\n0000.30\tOFF\t0\t60\r\n");
    // The loudest absolute sample over all channels and frames, or −1 when the file cannot be
    // opened.
    const auto peak = [](const std::string& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) return -1.0;
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        double loudest = 0;
        for (const float v : samples) loudest = std::max(loudest, std::fabs(double(v)));
        return loudest;
    };
    ASSERT_EQ(run({"wav", s, output("full.wav")}), kExitDone) << err.str();
    // A setting of −12 should scale the output by 10^(−12/20) ≈ 0.251.
    settings.writeSetting("Orvane", "SYNTH", "VOLUME", "-12");
    ASSERT_EQ(run({"wav", s, output("quiet.wav")}), kExitDone) << err.str();
    // A full render that is near silent would make the ratio below meaningless.
    ASSERT_GT(peak(output("full.wav")), 0.01);
    // The peak ratio in decibels: a full peak of 0.5 with a quiet peak near 0.126 gives about −12.
    EXPECT_NEAR(20 * std::log10(peak(output("quiet.wav")) / peak(output("full.wav"))), -12, 0.05);
}

TEST_F(SongToolTest, ALongRenderShowsItsProgressOnATerminalOnly) {
    if (BuiltinSynth::FindSoundFont("").empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const std::string s = song("0010.00\tOFF\t1\t60\r\n");
    // Every reading is half a second later, so the render seems to run slowly and its progress
    // becomes due.
    SteppingClock slow(0.5);  // each reading half a second later
    clock = &slow;
    const struct {
        bool terminal;
        bool shown;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(run({"wav", s, output("long.wav")}, c.terminal), kExitDone);
        const std::string e = err.str();
        // Progress lines begin with a carriage return so each one overwrites the last. They are
        // shown on a terminal only.
        EXPECT_EQ(e.find("\rrendering ") != std::string::npos, c.shown) << e;
        if (c.shown) {
            EXPECT_TRUE(e.ends_with(" / 0012.00 s (100 %)\n")) << e;
        }
    }
    // A render that takes less than the moment before the first line shows none.
    clock = &stillClock;
    // The still clock never advances, so the render seems instant and err stays empty even on a
    // terminal.
    EXPECT_EQ(run({"wav", s, output("quick.wav")}, true), kExitDone);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace orvane
