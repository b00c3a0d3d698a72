// A take left unsaved by an earlier run, offered at start in Qt's own
// message box and the take's save dialog, as a user meets them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "composer/take_recovery.h"
#include "composer/ui/frm_main.h"
#include "tests/support/memory_settings.h"

namespace orvane {
namespace {

template <typename T>
T* activeModal() {
    // Null when no modal widget is active or it is not a T.
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

TEST(UnsavedTakesAtStart, YesIsTheDefaultAndOpensTheTakesSaveDialog) {
    const QString folder = QString::fromStdString(TakeRecoveryFolder());
    // The recovery folder must lie under XDG_STATE_HOME, so the test writes only where that
    // variable points.
    ASSERT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_STATE_HOME") + "/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray take = "0000.00\tON\t1\t81\t60\t127\r\n0000.50\tOFF\t1\t60\r\n";
    const QString left = folder + "/take-99-abcdef.ovs";
    {
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(take);
    }
    QTemporaryDir out;
    QString question, dialogTitle;
    bool yesIsDefault = false;
    // A zero-delay timer fires once an event loop runs, here inside the message box's own modal
    // loop.
    QTimer::singleShot(0, [&] {
        auto* box = activeModal<QMessageBox>();
        if (!box) return;
        question = box->text();
        yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
        // Queued before Enter is sent, so it fires inside the file dialog's modal loop that Yes
        // opens.
        QTimer::singleShot(0, [&] {
            auto* dialog = activeModal<QFileDialog>();
            if (!dialog) return;
            dialogTitle = dialog->windowTitle();
            dialog->setDirectory(out.path());
            // Chosen without a suffix; the file is found as recovered.ovs, so the song suffix is
            // added.
            dialog->selectFile("recovered");
            static_cast<QDialog*>(dialog)->accept();
        });
        // Enter, as a user answers the default.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    test::MemorySettings settings;
    OfferUnsavedTakesAtStart(settings);

    // Qt's box shows LF line breaks where the recorded dialogs received CRLF.
    EXPECT_EQ(question, "保存されていない録音があります。\n今すぐ保存しますか？");
    EXPECT_TRUE(yesIsDefault);
    EXPECT_EQ(dialogTitle, "ファイルを名前を付けて保存する");
    QFile saved(out.filePath("recovered.ovs"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), take);
    // Once saved, the take's recovery file is removed.
    EXPECT_FALSE(QFile::exists(left));
}

}  // namespace
}  // namespace orvane
