/*
 * Checks that cancelling a slow WAV export stops it and leaves no trace. An older file sits at the
 * target path, and a window stands as the export's parent. While ExportSongWithProgress runs, a
 * polling timer waits for the progress dialog to appear and advance, records its label and clicks
 * its button, and a one-shot timer tries to close the window. The export must end Stopped, the
 * window must refuse to close, and the folder must hold only the untouched older file.
 */
#include "dialogs/song_export_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "song/song_reader.h"

namespace orvane {
namespace {

// Ten minutes of a note a second: its render lasts well beyond the moment
// after which the progress shows.
EventTable LongSong() {
    // Six hundred notes, each on at s seconds and off half a second later, in tab-separated song
    // text read with "." as the decimal point.
    std::string text;
    for (int s = 0; s < 600; ++s) {
        text += std::to_string(s) + "\tON\t0\t0\t60\t100\r\n";
        text += std::to_string(s) + ".5\tOFF\t0\t60\r\n";
    }
    return ReadSongText(text, ".").events;
}

TEST(SongExportProgress, ACancelledRenderLeavesNothingAndKeepsTheOlderFileAndTheWindow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("song.wav");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QWidget window;
    window.show();
    bool shown = false;
    QString label;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // Waits until the progress dialog is visible and has moved past 0.
        if (!progress || !progress->isVisible() || progress->value() <= 0) return;
        shown = true;
        label = progress->labelText();
        // The first push button found serves as the dialog's cancel.
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    // Polls every 20 ms.
    watch.start(20);
    // Before the dialog shows, nothing else stops a close from deleting the
    // window under the export.
    bool closed = true;
    // closed starts true, so the check below also fails if the close attempt never runs during the
    // export.
    QTimer::singleShot(100, [&] { closed = window.close(); });
    const ExportResult result =
        ExportSongWithProgress(LongSong(), path.toStdString(), "song", {}, &window);

    EXPECT_FALSE(closed) << "the window stays while its export runs";
    EXPECT_TRUE(shown) << "the progress shows once the render takes a while";
    EXPECT_EQ(label, "WAVファイルに書き出しています…");
    EXPECT_EQ(result.outcome, ExportOutcome::Stopped);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.wav"})
        << "no half file is left beside it";
}

}  // namespace
}  // namespace orvane
