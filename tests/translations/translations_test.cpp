#include "platform/translations.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QTextLayout>
#include <QTranslator>
#include <utility>
#include <vector>

#include "dialogs/frm_how_to.h"
#include "dialogs/frm_option.h"
#include "shell/command_line.h"
#include "shell/ui/frm_update_check.h"
#include "tests/composer/composer_rig.h"

namespace orvane {
namespace {

// ---- Which language the desktop gets ---------------------------------------

using Environment = std::vector<std::pair<const char*, const char*>>;

// The probe's lines (language, the save dialog's title, Qt's "&Yes") in an
// environment holding only `vars`.
QStringList ProbeIn(const Environment& vars) {
    QProcessEnvironment env;
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    for (const auto& [name, value] : vars) env.insert(name, value);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(ORVANE_TRANSLATION_PROBE, {ORVANE_QM_DIR});
    if (!probe.waitForFinished(30000)) return {"probe did not finish"};
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

struct LanguageCase {
    Environment env;
    QStringList expected;
};

const QStringList kSource{"source", "ファイルを名前を付けて保存する", "&Yes"};
const QStringList kJapanese{"japanese", "ファイルを名前を付けて保存する", "はい(&Y)"};
const QStringList kEnglish{"english", "Save Song As", "&Yes"};

TEST(ProgramLanguage, FollowsTheDesktopAsQtReadsIt) {
    const LanguageCase cases[] = {
        {{{"LANG", "en_GB.UTF-8"}}, kEnglish},
        {{{"LANG", "de_DE.UTF-8"}}, kEnglish},
        {{{"LANG", "ja_JP.UTF-8"}}, kJapanese},
        {{{"LANG", "C"}}, kSource},
        {{{"LANG", "C.UTF-8"}}, kSource},
        {{{"LANG", "POSIX"}}, kSource},
        {{}, kSource},
        // LC_ALL over LC_MESSAGES over LANG.
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, kEnglish},
        {{{"LC_ALL", "C"}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, kSource},
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, kJapanese},
        {{{"LC_MESSAGES", "POSIX"}, {"LANG", "ja_JP.UTF-8"}}, kSource},
        // LANGUAGE's list comes first, and in it the first language the
        // program speaks; it is ignored under C, as gettext does.
        {{{"LANGUAGE", "ja:en"}, {"LANG", "en_GB.UTF-8"}}, kJapanese},
        {{{"LANGUAGE", "fr:ja"}, {"LANG", "fr_FR.UTF-8"}}, kJapanese},
        {{{"LANGUAGE", "de:en_GB:ja"}, {"LANG", "ja_JP.UTF-8"}}, kEnglish},
        {{{"LANGUAGE", "fr:de"}, {"LANG", "ja_JP.UTF-8"}}, kEnglish},
        {{{"LANGUAGE", "en_GB"}, {"LANG", "C.UTF-8"}}, kSource},
    };
    for (const LanguageCase& c : cases) {
        QStringList names;
        for (const auto& [name, value] : c.env) names << QString("%1=%2").arg(name, value);
        SCOPED_TRACE(names.join(' ').toStdString());
        EXPECT_EQ(ProbeIn(c.env), c.expected);
    }
}

TEST(ProgramLanguage, ChoosesFromTheMessagesLocaleAndTheLanguageList) {
    EXPECT_EQ(ChooseProgramLanguage("ja_JP.UTF-8", {"ja-JP", "ja"}), ProgramLanguage::Japanese);
    EXPECT_EQ(ChooseProgramLanguage("pt_BR.UTF-8", {"pt-BR", "pt"}), ProgramLanguage::English);
    EXPECT_EQ(ChooseProgramLanguage("fr_FR.UTF-8", {"fr", "fr-FR", "ja", "ja-JP"}),
              ProgramLanguage::Japanese);
    EXPECT_EQ(ChooseProgramLanguage("fr_FR.UTF-8", {"fr", "en", "ja"}), ProgramLanguage::English);
    EXPECT_EQ(ChooseProgramLanguage("C.utf8", {"en-US"}), ProgramLanguage::Source);
    EXPECT_EQ(ChooseProgramLanguage("en_US.UTF-8", {"C"}), ProgramLanguage::Source);
    EXPECT_EQ(ChooseProgramLanguage("en_US.UTF-8", {}), ProgramLanguage::Source);
}

// ---- The windows in English, and their texts in their places ----------------

class EnglishTexts : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(translator_.load(QLocale(QLocale::English), "orvane", "_", ORVANE_QM_DIR));
        QCoreApplication::installTranslator(&translator_);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

  private:
    QTranslator translator_;
};

TEST_F(EnglishTexts, TheHelpScreensCaptionAndTheTakesSaveDialog) {
    frmHowTo help("https://example.invalid/");
    EXPECT_EQ(help.windowTitle(), "How to Play");
    EXPECT_EQ(help.findChild<QLabel*>("Label1")->text(), "How to Play");

    test::ComposerRig rig;
    rig.composer.SaveTake();
    ASSERT_EQ(rig.dialogs.asked.size(), 1u);
    EXPECT_EQ(rig.dialogs.asked[0].text, "Save Song As");
    EXPECT_EQ(
        rig.dialogs.asked[0].filter,
        "Orvane Song (*.ovs)|*.ovs\nStandard MIDI File (*.mid)|*.mid\nWAV audio (*.wav)|*.wav");
}

// Lines of `label`'s text wrapped at its width, as the help screen wraps them.
int WrappedLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (layout.createLine().isValid()) {
        layout.lineAt(lines).setLineWidth(label.width());
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Every label keeps its text inside its place: headings on one line, body
// texts in as many lines, 12 pixels apart, as their height holds. The screen
// has both kinds, so a search that found no label fails.
void ExpectHelpTextsFit() {
    frmHowTo help("https://example.invalid/");
    int oneLine = 0, wrapped = 0;
    for (const QLabel* label : help.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
        EXPECT_TRUE(QRect(0, 0, frmHowTo::kWidth, frmHowTo::kHeight).contains(label->geometry()));
        const QFont& font = label->font();
        const bool heading = font.underline() || font.italic();
        if (heading || label->height() < 2 * 12) {
            ++oneLine;
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(label->text()), label->width());
        } else {
            ++wrapped;
            EXPECT_LE(WrappedLines(*label) * 12 + 1, label->height());
        }
    }
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(wrapped, 0);
}

TEST(JapaneseTexts, EveryTextOfTheHelpScreenFitsItsPlace) {
    ExpectHelpTextsFit();
}
TEST_F(EnglishTexts, EveryTextOfTheHelpScreenFitsItsPlace) {
    ExpectHelpTextsFit();
}

// The option dialog's drawn texts: the two names end before the lists at
// x = 108, the legend stays inside its box, whose right edge is x = 300, and
// the key's name lies between the mode's list (to x = 207) and the key's
// (from x = 245). (The Japanese legend's second line, as given, runs a few
// pixels past the box.)
TEST_F(EnglishTexts, TheOptionDialogsTextsFitTheirPlaces) {
    Surface s(320, 240);
    s.setFont("MS UI Gothic", 9);
    DrawOptionFrame(s);
    const QImage& image = s.image();
    auto inked = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    bool keyNamed = false;
    for (int y = 36; y < 200; ++y) {
        const bool legend = y >= 60 && y <= 158;
        const bool keyRow = y >= 176 && y < 196;
        for (int x = legend ? 301 : 106; x < 318; ++x) {
            if (keyRow && x >= 210 && x < 245) {
                keyNamed |= inked(x, y);
                continue;
            }
            ASSERT_FALSE(inked(x, y)) << "text at " << x << ", " << y;
        }
    }
    EXPECT_TRUE(keyNamed);
}

TEST_F(EnglishTexts, TheCommandLinesHelpAndErrors) {
    const QString help = ReadCommandLine({"orvane", "--help"}).text;
    EXPECT_TRUE(help.startsWith("Usage: orvane [options] [SONG]\n")) << help.toStdString();
    EXPECT_TRUE(help.contains("Show this help and end.")) << help.toStdString();
    EXPECT_EQ(ReadCommandLine({"orvane", "a.ovs", "b.ovs"}).text,
              "orvane: one song at a time\nTry 'orvane --help'.\n");
}

TEST_F(EnglishTexts, TheUpdateChecksTextsFitItsLabel) {
    const QLabel label;
    const QFontMetrics metrics(label.font());
    for (const char* text :
         {UpdateCheck::kFirstText, UpdateCheck::kPreparingText, UpdateCheck::kCheckingText,
          UpdateCheck::kDownloadedText, UpdateCheck::kNoNewerText}) {
        EXPECT_LE(metrics.horizontalAdvance(TrQ("UpdateCheck", text)), 293) << text;
    }
    const QString connecting =
        TrQ("UpdateCheck", UpdateCheck::kConnectingText).arg("www.veltrano.jp");
    EXPECT_EQ(connecting, "Connecting to www.veltrano.jp...");
    EXPECT_LE(metrics.horizontalAdvance(connecting), 293);
}

}  // namespace
}  // namespace orvane
