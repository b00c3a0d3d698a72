// What the windows say when an export fails.
#include "song/song_export.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/soundfonts.h"

namespace orvane {
namespace {

TEST(SongExportMessages, EachSaysWhyInTheProgramsWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mid"));
    const std::string folder = dir.filePath("folder.mid").toStdString();
    EventTable song;
    song.append(0.5f, "OFF", 1, 0, 60, 0);
    const ExportResult onAFolder = ExportSmf(song, folder, "song");
    ASSERT_EQ(onAFolder.outcome, ExportOutcome::Unwritable);

    const struct {
        ExportResult result;
        std::string path, message;
    } cases[] = {
        {onAFolder, folder, "ファイルを保存できませんでした: " + folder + "\r\nフォルダです"},
        {{ExportOutcome::NoSoundFont, "/sf/broken.sf2"},
         "/songs/out.wav",
         "SoundFontを読み込めないため、WAVファイルに書き出せません: /sf/broken.sf2"},
        // None found: there is no file to name, and the message says where to name one.
        {{ExportOutcome::NoSoundFont, ""},
         "/songs/out.wav",
         "SoundFontが見つからないため、WAVファイルに書き出せません。\r\n"
         "設定ファイル (orvane.ini) の [SYNTH] の SOUNDFONT に、General MIDI の "
         "SoundFont を指定してください。"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportFailureMessage(c.result, c.path), c.message);
}

// The export plays the SoundFont it is given, the one chosen in the device
// dialog: the small one sounds unlike the default.
TEST(SongExportWav, PlaysTheSoundFontChosen) {
    ASSERT_TRUE(test::SmallSoundFontInstalled());
    QTemporaryDir dir;
    EventTable song;
    song.append(0.0f, "ON", 0, 0, 60, 100);
    song.append(0.5f, "OFF", 0, 0, 60, 0);
    const std::string standard = dir.filePath("standard.wav").toStdString();
    const std::string small = dir.filePath("small.wav").toStdString();
    ASSERT_EQ(ExportWav(song, standard, {}).outcome, ExportOutcome::Written);
    ASSERT_EQ(ExportWav(song, small, {test::kSmallSoundFont}).outcome, ExportOutcome::Written);
    const std::string a = test::ReadFile(standard), b = test::ReadFile(small);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

// The loudest sample of a WAV file, 0..1.
double PeakOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    double peak = 0;
    for (const float s : samples) peak = std::max(peak, std::fabs(double(s)));
    return peak;
}

// The export plays at the volume chosen beside the SoundFont, as the live
// synthesizer does.
TEST(SongExportWav, PlaysAtTheVolumeChosen) {
    QTemporaryDir dir;
    EventTable song;
    song.append(0.0f, "ON", 0, 0, 60, 100);
    song.append(0.5f, "OFF", 0, 0, 60, 0);
    const std::string full = dir.filePath("full.wav").toStdString();
    const std::string quiet = dir.filePath("quiet.wav").toStdString();
    ASSERT_EQ(ExportWav(song, full, {}).outcome, ExportOutcome::Written);
    ASSERT_EQ(ExportWav(song, quiet, {"", -12}).outcome, ExportOutcome::Written);
    ASSERT_GT(PeakOf(full), 0.01);
    // Within the 16-bit samples' rounding.
    EXPECT_NEAR(20 * std::log10(PeakOf(quiet) / PeakOf(full)), -12, 0.05);
}

}  // namespace
}  // namespace orvane
