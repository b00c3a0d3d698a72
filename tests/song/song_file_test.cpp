#include "song/song_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "tests/support/files.h"

namespace orvane {
namespace {

using test::ReadFile;
using test::WriteFile;

class SongFileTest : public testing::Test {
  protected:
    std::string path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir;
};

TEST_F(SongFileTest, EveryLineEndsWithCrLfAndAnOldFileIsReplacedWhole) {
    const std::string file = path("take.ovs");
    WriteFile(file, std::string(500, 'z'));
    const std::vector<std::string> lines = {"0000.00\tON\t9\t1\t42\t100", "0001,50\tOFF\t1\t60"};
    EXPECT_TRUE(WriteSongFile(file, lines).ok());
    EXPECT_EQ(ReadFile(file), "0000.00\tON\t9\t1\t42\t100\r\n0001,50\tOFF\t1\t60\r\n");
    EXPECT_TRUE(WriteSongFile(file, {}).ok());
    EXPECT_EQ(ReadFile(file), "") << "an empty take gives an empty file";
    EXPECT_EQ(entries(), QStringList{"take.ovs"});
}

// A name of 255 bytes, as long as the file system takes (83 Japanese
// characters and the suffix), replaces an older song like any other.
TEST_F(SongFileTest, TheLongestNameTheFileSystemTakesIsWritten) {
    std::string name;
    for (int i = 0; i < 83; ++i) name += "録";
    name += "aa.ovs";
    ASSERT_EQ(name.size(), 255u);
    WriteFile(path(name), "old take\r\n");
    const Status written = WriteSongFile(path(name), std::vector<std::string>{"line"});
    EXPECT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(ReadFile(path(name)), "line\r\n");
    EXPECT_EQ(entries(), QStringList{QString::fromStdString(name)});
}

// Each of these fails for every user, root included, and must leave what was
// there untouched, with no temporary file left behind.
TEST_F(SongFileTest, AFailedWriteLeavesEverythingAsItWas) {
    const std::string tooLong = std::string(256, 'n');
    struct Case {
        const char* what;
        std::string target;
        std::function<void()> arrange;
        std::function<void()> verify;
    } cases[] = {
        {"the folder is a regular file", path("plain/take.ovs"),
         [&] { WriteFile(path("plain"), "plain"); },
         [&] { EXPECT_EQ(ReadFile(path("plain")), "plain"); }},
        {"a folder stands in place of the file", path("taken.ovs"),
         [&] {
             ASSERT_TRUE(QDir(dir.path()).mkdir("taken.ovs"));
             WriteFile(path("taken.ovs/inside"), "kept");
         },
         [&] { EXPECT_EQ(ReadFile(path("taken.ovs/inside")), "kept"); }},
        {"the folder does not exist", path("missing/take.ovs"), [] {}, [] {}},
        {"a name longer than the file system takes", path(tooLong), [] {}, [] {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const QStringList before = entries();
        const Status written = WriteSongFile(c.target, std::vector<std::string>{"line"});
        EXPECT_FALSE(written.ok());
        EXPECT_NE(written.message(), "");
        c.verify();
        EXPECT_EQ(entries(), before);
    }
}

// A file left behind is read with the separator its times were written with,
// whatever the reader's own number settings say.
TEST(DecimalPointOf, TheSeparatorBetweenTheSecondsAndTheHundredths) {
    const struct {
        std::string_view line;
        std::string point;
    } cases[] = {
        {"0012.35\tON\t1\t81\t60\t127", "."},
        {"0001,50\tOFF\t1\t60", ","},
        {"0000\u066b25\tON\t1\t81\t60\t127", "\u066b"},  // two bytes in UTF-8
        {"12345.67\tOFF\t1\t60", "."},
        {"0012.35", "."},                    // a time alone
        {"012.35\tON\t1\t81\t60\t127", ""},  // fewer than four digits
        {"0012.3\tOFF\t1\t60", ""},          // one hundredth
        {"ON\t1\t81\t60\t127", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecimalPointOf(c.line), c.point) << c.line;
}

}  // namespace
}  // namespace orvane
