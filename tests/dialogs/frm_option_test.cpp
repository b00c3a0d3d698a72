/*
 * Tests the options dialog, which is built from the values in force (instrument, mode and optional
 * key) and from services that bundle a message sink, a shell and a data folder. Its three lists
 * hold 128 instrument names read from a file in that folder, three modes and twelve keys. The
 * choice it hands back changes only when OK is clicked, and only OK closes it. The sound-setup
 * button starts a program through the shell. Further tests cover the modal ShowOptionDialog, the
 * names file in all its shapes, ReadInstrumentNames, the dialog's drawn surface and the loading
 * bar.
 */
#include "dialogs/frm_option.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "dialogs/instrument_names.h"
#include "tests/support/recording_dialogs.h"

namespace orvane {

// gtest finds this printer beside Rgb, so failed pixel comparisons show (r, g, b).
static void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{192, 192, 192};
constexpr Rgb kTeal{32, 160, 160};
constexpr Rgb kLegend{230, 255, 255};

// A shell on which only pavucontrol is installed; it records every program started, reports
// success, and never opens a URL.
class PavucontrolOnly final : public Shell {
  public:
    bool openUrl(const std::string&) override { return false; }
    bool startDetached(const std::string& program, const std::vector<std::string>&) override {
        started.push_back(program);
        return true;
    }
    bool hasProgram(const std::string& program) const override { return program == "pavucontrol"; }
    std::vector<std::string> started;
};

std::string shippedDataFolder() {
    return ORVANE_SHIPPED_DATA;
}

// All the texts of a combo box in order, so a whole list compares in one expectation.
QStringList items(const QComboBox& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
    return texts;
}

class FrmOptionTest : public testing::Test {
  protected:
    // Points a dialog at a data folder while sharing the fixture's recording dialogs and shell,
    // whose records the tests then read.
    OptionServices services(const std::string& folder) { return {dialogs, shell, folder}; }
    // Controls are found by object name; a name that no longer matches gives null and the test
    // crashes rather than fails.
    static QComboBox* inst(frmOption& d) { return d.findChild<QComboBox*>("cmbInst"); }
    static QComboBox* mode(frmOption& d) { return d.findChild<QComboBox*>("cmbMode"); }
    static QComboBox* key(frmOption& d) { return d.findChild<QComboBox*>("cmbKey"); }
    static QPushButton* button(frmOption& d, const char* name) {
        return d.findChild<QPushButton*>(name);
    }

    test::RecordingDialogs dialogs;
    PavucontrolOnly shell;
};

TEST_F(FrmOptionTest, AFirstRunOpensOnTheDefaultInstrumentAndTheStandardScale) {
    // {81, 0}: instrument 81 and mode 0, with no key given.
    frmOption dialog({81, 0}, services(shippedDataFolder()));
    EXPECT_EQ(inst(dialog)->count(), 128);
    EXPECT_EQ(inst(dialog)->currentIndex(), 81);
    EXPECT_EQ(inst(dialog)->currentText(), "Lead 2 (sawtooth)");
    EXPECT_EQ(items(*mode(dialog)),
              (QStringList{QString::fromUtf8("スタンダード"), QString::fromUtf8("ロック"),
                           QString::fromUtf8("ジャズ")}));
    EXPECT_EQ(mode(dialog)->currentIndex(), 0);
    // The shipped names file is complete, so no message is asked.
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(FrmOptionTest, TheShippedNamesFollowTheGeneralMidiOrder) {
    frmOption dialog({0, 0}, services(shippedDataFolder()));
    EXPECT_EQ(inst(dialog)->itemText(0), "Acoustic Grand Piano");
    EXPECT_EQ(inst(dialog)->itemText(40), "Violin");
    EXPECT_EQ(inst(dialog)->itemText(127), "Gunshot");
}

TEST_F(FrmOptionTest, OkHandsTheChosenValuesBackAndCloses) {
    frmOption dialog({81, 0}, services(shippedDataFolder()));
    dialog.show();
    inst(dialog)->setCurrentIndex(24);
    mode(dialog)->setCurrentIndex(1);
    // The combo boxes are not written into choice() until OK.
    EXPECT_EQ(dialog.choice(), (OptionChoice{81, 0})) << "nothing is handed back before OK";
    QTest::mouseClick(button(dialog, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.choice(), (OptionChoice{24, 1}));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FrmOptionTest, OpensOnTheValuesInForce) {
    frmOption dialog({0, 2}, services(shippedDataFolder()));
    EXPECT_EQ(inst(dialog)->currentIndex(), 0);
    EXPECT_EQ(mode(dialog)->currentText(), QString::fromUtf8("ジャズ"));
}

TEST_F(FrmOptionTest, ValuesOutsideTheListsSelectNothingAndOkKeepsThem) {
    // 128 is one past the last instrument and -1 lies before the first mode; neither selects an
    // item, and OK hands back the values it was given rather than the lists' -1.
    frmOption dialog({128, -1}, services(shippedDataFolder()));
    EXPECT_EQ(inst(dialog)->currentIndex(), -1);
    EXPECT_EQ(mode(dialog)->currentIndex(), -1);
    dialog.show();
    button(dialog, "cmdOK")->click();
    EXPECT_EQ(dialog.choice(), (OptionChoice{128, -1}));
}

TEST_F(FrmOptionTest, OnlyOkCloses) {
    frmOption dialog({81, 0}, services(shippedDataFolder()));
    dialog.show();
    // Neither Escape nor close() hides it, and a frameless window offers no title-bar close button
    // either.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(FrmOptionTest, SoundSetupStartsTheSoundSettingsWithoutClosing) {
    frmOption dialog({81, 0}, services(shippedDataFolder()));
    dialog.show();
    // The button goes through the shell, so PavucontrolOnly records the start.
    QTest::mouseClick(button(dialog, "cmdSetupSND"), Qt::LeftButton);
    EXPECT_EQ(shell.started, std::vector<std::string>{"pavucontrol"});
    EXPECT_TRUE(dialog.isVisible());
}

// The keys by their tonics, a semitone apart from C: the index is the key.
TEST_F(FrmOptionTest, TheKeyListRunsFromCUpAndOkHandsTheKeyBack) {
    // Key 2 opens on D; index 10 chosen below is B♭.
    frmOption dialog({81, 0, 2}, services(shippedDataFolder()));
    EXPECT_EQ(items(*key(dialog)),
              (QStringList{"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"}));
    EXPECT_EQ(key(dialog)->currentText(), "D");
    dialog.show();
    key(dialog)->setCurrentIndex(10);
    EXPECT_EQ(dialog.choice(), (OptionChoice{81, 0, 2}));
    button(dialog, "cmdOK")->click();
    EXPECT_EQ(dialog.choice(), (OptionChoice{81, 0, 10}));
    // The two lists side by side, within the dialog.
    EXPECT_LT(mode(dialog)->geometry().right(), key(dialog)->geometry().left());
    EXPECT_EQ(mode(dialog)->y(), key(dialog)->y());
    EXPECT_LT(key(dialog)->geometry().right(), dialog.width());
}

TEST_F(FrmOptionTest, ShowOptionDialogWritesTheChoiceIntoTheComposersValues) {
    OptionChoice choice{81, 0, 0};
    // ShowOptionDialog runs the dialog modally, so this zero-delay timer fires inside its event
    // loop, fills in the lists and clicks OK; with no modal dialog up it fails and ends the loop
    // rather than leaving the test waiting.
    QTimer::singleShot(0, [] {
        auto* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return QCoreApplication::exit();
        }
        dialog->findChild<QComboBox*>("cmbInst")->setCurrentIndex(0);
        dialog->findChild<QComboBox*>("cmbMode")->setCurrentIndex(2);
        dialog->findChild<QComboBox*>("cmbKey")->setCurrentIndex(7);
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    ShowOptionDialog(choice, services(shippedDataFolder()), nullptr);
    // The choice passed in now holds what was picked.
    EXPECT_EQ(choice, (OptionChoice{0, 2, 7}));
}

// The instrument-name file, written with `lines` names ("Name 0", "Name 1"...).
struct NameFile {
    const char* what;
    // The instrument-name file written with `lines` names has this many lines.
    int lines;  // -1: no file at all
    const char* ending;
    // How many items must read "Name n"; the rest must read "Program n".
    int namedFromFile;
    const char* problem;  // part of the message, or "" for none
};
void PrintTo(const NameFile& f, std::ostream* os) {
    *os << f.what;
}

class InstrumentNameFile : public FrmOptionTest, public testing::WithParamInterface<NameFile> {
  protected:
    void SetUp() override {
        // The temporary folder starts empty, so a negative count leaves no names file at all,
        // which is the Missing case.
        if (GetParam().lines < 0) return;
        QFile file(folder.filePath(kInstrumentNameFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int n = 0; n < GetParam().lines; ++n) {
            // Every line, the last included, ends with the case's line ending.
            file.write(("Name " + std::to_string(n) + GetParam().ending).c_str());
        }
    }
    std::string path() const { return folder.filePath(kInstrumentNameFile).toStdString(); }
    QTemporaryDir folder;
};

TEST_P(InstrumentNameFile, ListsEveryProgramAndSaysWhatWasMissing) {
    frmOption dialog({81, 0}, services(folder.path().toStdString()));
    const QStringList names = items(*inst(dialog));
    ASSERT_EQ(names.size(), 128);
    for (int n = 0; n < 128; ++n) {
        // With Short, for example, item 99 is "Name 99" and item 100 is "Program 100".
        const std::string expected =
            (n < GetParam().namedFromFile ? "Name " : "Program ") + std::to_string(n);
        ASSERT_EQ(names[n].toStdString(), expected) << "item " << n;
    }
    // The current instrument stays 81 whatever the file held.
    EXPECT_EQ(inst(dialog)->currentIndex(), 81);
    if (*GetParam().problem == '\0') {
        EXPECT_TRUE(dialogs.asked.empty());
    } else {
        // Exactly one message, which must quote the file's full path and the given part of the
        // problem text.
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_NE(dialogs.messages()[0].find(path()), std::string::npos) << "names the file";
        EXPECT_NE(dialogs.messages()[0].find(GetParam().problem), std::string::npos);
    }
}

// LinesBeyond128AreIgnored writes 140 lines, yet only 128 names count and no message is asked; the
// lambda names each instance after its what field.
INSTANTIATE_TEST_SUITE_P(Files, InstrumentNameFile,
                         testing::Values(NameFile{"Exact", 128, "\r\n", 128, ""},
                                         NameFile{"LinesBeyond128AreIgnored", 140, "\n", 128, ""},
                                         NameFile{"Short", 100, "\r\n", 100, "100 個しか"},
                                         NameFile{"Empty", 0, "\n", 0, "0 個しか"},
                                         NameFile{"Missing", -1, "", 0, "見つかりません"}),
                         [](const auto& p) { return std::string(p.param.what); });

// "Piano\r\n\r\nOrgan" holds three lines, the middle one empty and the last without a line end, so
// namesRead is 3 and program 3, given no line, falls back to "Program 3".
TEST(InstrumentNames, TheLastLineNeedsNoLineEnd) {
    QTemporaryDir folder;
    QFile file(folder.filePath("names.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Piano\r\n\r\nOrgan");
    file.close();
    const InstrumentNames read = ReadInstrumentNames(file.fileName().toStdString());
    EXPECT_EQ(read.namesRead, 3);
    EXPECT_EQ(read.names[0], "Piano");
    EXPECT_EQ(read.names[1], "") << "an empty line still names its program";
    EXPECT_EQ(read.names[2], "Organ");
    EXPECT_EQ(read.names[3], "Program 3");
}

// The samples trace the drawing: black at the outer edge, grey one pixel in, the teal title bar
// from (2, 2) to (317, 20), white from row 21, and the legend colour towards the lower right.
TEST_F(FrmOptionTest, DrawsItsFrameLegendAndTitle) {
    frmOption dialog({81, 0}, services(shippedDataFolder()));
    const Surface& s = dialog.surface();
    const struct {
        int x, y;
        Rgb colour;
    } pixels[] = {
        {0, 0, kBlack},      {319, 239, kBlack}, {160, 239, kBlack},  // the outer box
        {1, 1, kGrey},       {318, 238, kGrey},  {1, 120, kGrey},     // the inner box
        {2, 2, kTeal},       {317, 20, kTeal},   {300, 3, kTeal},     // the title bar
        {318, 10, kGrey},    {2, 21, kWhite},                         // and no further
        {300, 158, kLegend}, {300, 60, kLegend}, {200, 158, kLegend},
        {107, 100, kWhite},  // the legend
        {309, 100, kWhite},
    };
    for (const auto& p : pixels) EXPECT_EQ(s.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // Antialiased white text on teal: count the pixels lighter than the bar.
    int inked = 0;
    // The bar's red is 32, so only text ink lifts a pixel's red above 128; more than 30 such
    // pixels in the 54 by 14 area at the bar's left means the title was printed.
    for (int x = 6; x < 60; ++x) {
        for (int y = 6; y < 20; ++y) inked += s.pixel(x, y).r > 128;
    }
    EXPECT_GT(inked, 30) << "OPTION is printed in white on the title bar";
}

TEST(OptionLoadingBar, GrowsWithEachNameToTheFullWidth) {
    // Each case pairs a count of names with the last teal column on row 3: 0 names end the bar at
    // column 2 and 127 reach 317, its right end, while column 2 stays teal down to row 20 with
    // white below.
    const struct { int n, lastTeal; } cases[] = {{0, 2}, {1, 4}, {64, 161}, {126, 315}, {127, 317}};
    for (const auto& c : cases) {
        Surface s(320, 240);
        DrawLoadingBar(s, c.n);
        EXPECT_EQ(s.pixel(c.lastTeal, 3), kTeal) << c.n;
        EXPECT_EQ(s.pixel(c.lastTeal + 1, 3), kWhite) << c.n;
        EXPECT_EQ(s.pixel(2, 20), kTeal) << c.n;
        EXPECT_EQ(s.pixel(2, 21), kWhite) << c.n;
    }
}

}  // namespace
}  // namespace orvane
