// What the windows say when an export fails.
#include "song/song_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace orvane
