// The real save dialog, driven as a user would: it must add the default
// suffix to a bare name and ask before replacing a file.
#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace orvane {
namespace {

const std::vector<FileFilter> kTypes = {{"Orvane Songファイル(*.ovs)", "*.ovs"},
                                        {"Standard MIDI File (*.mid)", "*.mid"},
                                        {"WAV audio (*.wav)", "*.wav"}};

template <typename T>
T* activeModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

class RealSaveDialog : public testing::Test {
  protected:
    // Types `name` into the dialog that is about to show and presses Save;
    // a replace question is answered with `replace`, then the dialog, if it
    // is still open, is cancelled.
    std::string save(const QString& name, QMessageBox::StandardButton replace = QMessageBox::No) {
        QTimer::singleShot(0, [&, name, replace] {
            QFileDialog* dialog = activeModal<QFileDialog>();
            if (!dialog) return;
            shownTypes = dialog->nameFilters();
            chosenType = dialog->selectedNameFilter();
            QTimer::singleShot(0, [&, replace] {
                if (auto* box = activeModal<QMessageBox>()) {
                    askedToReplace = true;
                    box->button(replace)->click();
                }
            });
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible()) dialog->reject();
        });
        QtDialogs dialogs(nullptr);
        return dialogs.saveFile(kTypes, dir.path().toStdString(), "save", "ovs");
    }
    void writeOld(const char* name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    QTemporaryDir dir;
    QStringList shownTypes;
    QString chosenType;
    bool askedToReplace = false;
};

TEST_F(RealSaveDialog, OffersEveryTypeWithTheFirstChosenAndAddsTheSuffixToABareName) {
    EXPECT_EQ(save("take"), dir.filePath("take.ovs").toStdString());
    EXPECT_EQ(shownTypes, (QStringList{"Orvane Songファイル(*.ovs)", "Standard MIDI File (*.mid)",
                                       "WAV audio (*.wav)"}));
    EXPECT_EQ(chosenType, "Orvane Songファイル(*.ovs)");
    EXPECT_EQ(save("take.mid"), dir.filePath("take.mid").toStdString()) << "a suffix stays";
    EXPECT_EQ(save(dir.filePath("full")), dir.filePath("full.ovs").toStdString());
    EXPECT_FALSE(askedToReplace);
}

TEST_F(RealSaveDialog, AsksBeforeReplacingAFileAndANoKeepsItsName) {
    writeOld("old.ovs");
    EXPECT_EQ(save("old", QMessageBox::No), "") << "the suffixed name exists: asked, and kept";
    EXPECT_TRUE(askedToReplace);
    askedToReplace = false;
    EXPECT_EQ(save("old", QMessageBox::Yes), dir.filePath("old.ovs").toStdString());
    EXPECT_TRUE(askedToReplace);
}

}  // namespace
}  // namespace orvane
