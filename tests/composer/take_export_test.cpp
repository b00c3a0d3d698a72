// The take saved as a Standard MIDI File or as WAV audio from the save dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "composer/composer.h"
#include "sound/builtin_synth.h"
#include "tests/composer/composer_rig.h"
#include "tests/composer/pattern_folder.h"
#include "tests/support/files.h"

namespace orvane {
namespace {

using test::ComposerRig;

using test::ReadFile;

// What orvane-song makes of a song file.
std::string toolOutput(const QStringList& args, const QString& output) {
    // Runs the song tool on the given arguments with the output path appended, then returns the
    // bytes it wrote; if the tool does not finish within 120 seconds or exits non-zero, it returns
    // a failure string with the tool's standard error instead, which cannot match an expected
    // file.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale keeps the tool's number reading and writing from following the machine's
    // locale.
    env.insert("LC_ALL", "C");
    tool.setProcessEnvironment(env);
    tool.start(ORVANE_SONG_TOOL, args + QStringList{output});
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        return "orvane-song failed: " + tool.readAllStandardError().toStdString();
    }
    return ReadFile(output);
}

class TakeExport : public testing::Test {
  protected:
    // Records a take with drums and a melody, saved as the first answer.
    void record(ComposerRig& rig, std::deque<std::string> answers) {
        // Each save dialog takes the next answer from the front of this queue.
        rig.dialogs.fileAnswers = std::move(answers);
        // These are only scheduled here; StartRecordMode plays them at their seconds, so they must
        // be queued before it runs.
        rig.at(0.10, [&] { rig.composer.MouseDown(kLeftButton, 255, 200); });
        rig.at(0.30, [&] { rig.composer.MouseMove(261, 200); });
        rig.at(0.45, [&] { rig.composer.MouseUp(kLeftButton, 261, 200); });
        // F3 ends the take, which shows the save dialog that takes the first answer.
        rig.at(0.60, [&] { rig.composer.KeyDown(kKeyF3); });
        rig.composer.StartRecordMode();
    }
    void saveAgain(ComposerRig& rig, const std::string& path) {
        // A single answer, so SaveTake writes the same take again under another name.
        rig.dialogs.fileAnswers = {path};
        rig.composer.SaveTake();
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    test::PatternFolder folder;
    // Writes a drum pattern struck at every step before the member is set; `folder` is declared
    // first, so it already exists when this runs.
    const std::string patterns = [this] {
        folder.write("d0.txt", {test::EveryStep('!')});
        return folder.path();
    }();
    QTemporaryDir dir;
};

TEST_F(TakeExport, TheSuffixChoosesTheFormatAndTheBytesAreTheSongTools) {
    ComposerRig rig{patterns};
    record(rig, {path("take.ovs")});
    // An upper-case suffix still chooses MIDI.
    saveAgain(rig, path("take.MID"));
    saveAgain(rig, path("take.wav"));
    // No message means all three writes succeeded.
    ASSERT_EQ(rig.dialogs.messages(), std::vector<std::string>{});

    const QString song = dir.filePath("take.ovs");
    EXPECT_EQ(ReadFile(dir.filePath("take.MID")),
              toolOutput({"midi", song}, dir.filePath("tool.mid")));
    // The built-in synth's sound font, passed to the tool so both renders use the same one.
    const QString soundFont = QString::fromStdString(BuiltinSynth::FindSoundFont(""));
    EXPECT_TRUE(ReadFile(dir.filePath("take.wav")) ==
                toolOutput({"wav", "--soundfont", soundFont, song}, dir.filePath("tool.wav")))
        << "the WAV render differs from orvane-song's";
    // Any other name is a song file.
    saveAgain(rig, path("take.txt"));
    // ".txt" is no export suffix, so the bytes are the song file's.
    EXPECT_EQ(ReadFile(dir.filePath("take.txt")), ReadFile(song));
}

TEST_F(TakeExport, ATakeUnderACommaIsReadBackWithTheComma) {
    // Under a comma the song file's times carry commas, so the tool needs the separator to read
    // them back.
    ComposerRig rig{patterns, ","};
    record(rig, {path("take.ovs")});
    saveAgain(rig, path("take.mid"));
    ASSERT_NE(ReadFile(dir.filePath("take.ovs")).find(','), std::string::npos);
    EXPECT_EQ(ReadFile(dir.filePath("take.mid")),
              toolOutput({"midi", "--decimal-point", ",", dir.filePath("take.ovs")},
                         dir.filePath("tool.mid")));
}

TEST_F(TakeExport, AFailedOrStoppedExportKeepsTheTakeAndAsksAgain) {
    // A folder with this name makes writing the file fail.
    QDir(dir.path()).mkdir("blocked.mid");  // a folder in place of the file
    ComposerRig rig{patterns};
    record(rig, {path("blocked.mid"), path("take.mid")});
    const auto& asked = rig.dialogs.asked;
    // The first save, the failure message, then the save asked again.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(
        asked[1].text.rfind("ファイルを保存できませんでした: " + path("blocked.mid") + "\r\n", 0),
        0u)
        << asked[1].text;
    EXPECT_EQ(asked[2].kind, "save");
    // "MThd" opens every Standard MIDI File.
    EXPECT_EQ(ReadFile(dir.filePath("take.mid")).substr(0, 4), "MThd");

    // A render cancelled in its progress dialog goes back to the save dialog.
    std::vector<std::string> exported;
    // An exporter that reports Stopped, as a cancel in the progress dialog does, and writes
    // nothing.
    rig.composer.onExportSong = [&](const EventTable&, const std::string& to, std::string_view) {
        exported.push_back(to);
        return ExportResult{ExportOutcome::Stopped, {}};
    };
    rig.dialogs.asked.clear();
    rig.dialogs.fileAnswers = {path("take.wav")};  // then cancelled
    rig.composer.SaveTake();
    EXPECT_EQ(exported, std::vector<std::string>{path("take.wav")});
    // Two dialogs: the save and the save asked again, with no failure message between them.
    ASSERT_EQ(asked.size(), 2u) << "no message, the dialog again";
    EXPECT_EQ(asked[1].kind, "save");
}

}  // namespace
}  // namespace orvane
