// The real save dialog, driven as a user would: what it writes is what it
// shows. The name's suffix and the chosen type keep in step, a name without a
// type's suffix gets the chosen type's, and it asks before replacing a file.
#include "platform/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace orvane {
namespace {

const std::vector<FileFilter> kTakeTypes = {{"Orvane Songファイル(*.ovs)", "*.ovs"},
                                            {"Standard MIDI File (*.mid)", "*.mid"},
                                            {"WAV audio (*.wav)", "*.wav"}};
const std::vector<FileFilter> kExportTypes = {{"Standard MIDI File (*.mid)", "*.mid"},
                                              {"WAV audio (*.wav)", "*.wav"}};

template <typename T>
T* activeModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// What a user does in the dialog before pressing Save.
using UserSteps = std::function<void(QFileDialog&)>;

// Types `text` into the name field, key by key, after what is there.
UserSteps typeName(const QString& text) {
    return [text](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QApplication::setActiveWindow(&dialog);
        name->setFocus();
        QTest::keyClicks(name, text);
    };
}

// Picks the type at `index` in the list of types with the arrow keys.
UserSteps chooseType(int index) {
    return [index](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        while (types->currentIndex() != index) {
            QTest::keyClick(types, types->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
    };
}

UserSteps steps(std::vector<UserSteps> all) {
    return [all = std::move(all)](QFileDialog& dialog) {
        for (const UserSteps& step : all) step(dialog);
    };
}

class RealSaveDialog : public testing::Test {
  protected:
    // Shows the dialog, lets the user act, then presses Save; a replace
    // question is answered with `replace`, then the dialog, if it is still
    // open, is cancelled.
    std::string save(const UserSteps& user, const std::vector<FileFilter>& types = kTakeTypes,
                     const std::string& first = "ovs",
                     QMessageBox::StandardButton replace = QMessageBox::No) {
        QTimer::singleShot(0, [&, replace] {
            QFileDialog* dialog = activeModal<QFileDialog>();
            if (!dialog) return;
            shownTypes = dialog->nameFilters();
            chosenType = dialog->selectedNameFilter().toStdString();
            user(*dialog);
            shownName = dialog->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
            typeAtTheEnd = dialog->selectedNameFilter().toStdString();
            QTimer::singleShot(0, [&, replace] {
                if (auto* box = activeModal<QMessageBox>()) {
                    askedToReplace = true;
                    box->button(replace)->click();
                }
            });
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible()) dialog->reject();
        });
        QtDialogs dialogs(nullptr);
        return dialogs.saveFile(types, dir.path().toStdString(), "save", first);
    }
    std::string inDir(const char* name) const { return dir.filePath(name).toStdString(); }
    void writeOld(const char* name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    QTemporaryDir dir;
    QStringList shownTypes;
    std::string chosenType, shownName, typeAtTheEnd;
    bool askedToReplace = false;
};

TEST_F(RealSaveDialog, OffersEveryTypeWithTheOneAskedForChosen) {
    EXPECT_EQ(save(typeName("take")), inDir("take.ovs"));
    EXPECT_EQ(shownTypes.join('|').toStdString(),
              "Orvane Songファイル(*.ovs)|Standard MIDI File (*.mid)|WAV audio (*.wav)");
    EXPECT_EQ(chosenType, "Orvane Songファイル(*.ovs)");
    EXPECT_EQ(save(typeName("take"), kTakeTypes, "wav"), inDir("take.wav"));
    EXPECT_EQ(chosenType, "WAV audio (*.wav)");
    EXPECT_FALSE(askedToReplace);
}

// The file written has the type the dialog shows, whatever the name.
TEST_F(RealSaveDialog, TheNameAndTheChosenTypeAgree) {
    const struct {
        const char* what;
        UserSteps user;
        std::vector<FileFilter> types;
        std::string written, shownType;
    } cases[] = {
        {"a bare name", typeName("take"), kTakeTypes, inDir("take.ovs"),
         "Orvane Songファイル(*.ovs)"},
        {"a bare name, WAV chosen", steps({chooseType(2), typeName("take")}), kTakeTypes,
         inDir("take.wav"), "WAV audio (*.wav)"},
        {"a dot that is no type's", steps({chooseType(2), typeName("Take 1.5")}), kTakeTypes,
         inDir("Take 1.5.wav"), "WAV audio (*.wav)"},
        {"the type chosen after the name", steps({typeName("Take 1.5"), chooseType(2)}), kTakeTypes,
         inDir("Take 1.5.wav"), "WAV audio (*.wav)"},
        {"a name ending in a dot", typeName("take."), kTakeTypes, inDir("take.ovs"),
         "Orvane Songファイル(*.ovs)"},
        {"a type's suffix chooses the type", typeName("take.mid"), kTakeTypes, inDir("take.mid"),
         "Standard MIDI File (*.mid)"},
        {"in any case", typeName("take.WAV"), kTakeTypes, inDir("take.WAV"), "WAV audio (*.wav)"},
        {"a type chosen after a type's suffix", steps({typeName("take.mid"), chooseType(2)}),
         kTakeTypes, inDir("take.wav"), "WAV audio (*.wav)"},
        {"a full path", typeName(dir.filePath("full")), kTakeTypes, inDir("full.ovs"),
         "Orvane Songファイル(*.ovs)"},
        // The Player's export writes no song file: .ovs is no type of its.
        {"a song's suffix in the export", typeName("tune.ovs"), kExportTypes, inDir("tune.ovs.mid"),
         "Standard MIDI File (*.mid)"},
        {"WAV chosen in the export", steps({chooseType(1), typeName("tune.ovs")}), kExportTypes,
         inDir("tune.ovs.wav"), "WAV audio (*.wav)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(save(c.user, c.types, c.types.front().pattern.substr(2)), c.written);
        EXPECT_EQ(typeAtTheEnd, c.shownType);
        EXPECT_FALSE(askedToReplace);
    }
}

// While typing, the type follows a suffix that is a type's, and choosing a
// type changes only such a suffix: the name shows what will be written.
TEST_F(RealSaveDialog, TheNameShownFollowsTheTypeChosen) {
    save(steps({typeName("Take 1.5"), chooseType(2)}));
    EXPECT_EQ(shownName, "Take 1.5");
    save(steps({typeName("take.mid"), chooseType(2)}));
    EXPECT_EQ(shownName, "take.wav");
    save(typeName("take.WAV"));
    EXPECT_EQ(shownName, "take.WAV");
    EXPECT_EQ(typeAtTheEnd, "WAV audio (*.wav)");
}

TEST_F(RealSaveDialog, AsksBeforeReplacingTheFileWrittenAndANoKeepsIt) {
    writeOld("old.ovs");
    EXPECT_EQ(save(typeName("old"), kTakeTypes, "ovs", QMessageBox::No), "")
        << "the suffixed name exists: asked, and kept";
    EXPECT_TRUE(askedToReplace);
    askedToReplace = false;
    EXPECT_EQ(save(typeName("old"), kTakeTypes, "ovs", QMessageBox::Yes), inDir("old.ovs"));
    EXPECT_TRUE(askedToReplace);

    // Asked by the name written, not by the one typed.
    writeOld("Take 1.5");
    writeOld("Take 1.5.wav");
    askedToReplace = false;
    EXPECT_EQ(
        save(steps({chooseType(2), typeName("Take 1.5")}), kTakeTypes, "ovs", QMessageBox::Yes),
        inDir("Take 1.5.wav"));
    EXPECT_TRUE(askedToReplace);
}

}  // namespace
}  // namespace orvane
