#include "song/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/files.h"

namespace orvane {
namespace {

class ReplacingFileTest : public testing::Test {
  protected:
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static std::string read(const std::string& p) { return test::ReadFile(p, "(missing)"); }
    void writeOld(const std::string& p) {
        QFile f(QString::fromStdString(p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }

    QTemporaryDir dir;
};

TEST_F(ReplacingFileTest, TheNameShowsOnlyTheCompleteFile) {
    const std::string out = path("song.mid");
    writeOld(out);
    {
        ReplacingFile file(out);
        ASSERT_TRUE(file.ok()) << file.error();
        ASSERT_TRUE(file.write("new "));
        EXPECT_EQ(read(out), "old");  // while it is being written
        ASSERT_TRUE(file.write("bytes"));
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(read(out), "new bytes");
    EXPECT_EQ(files(), QStringList{"song.mid"});
}

TEST_F(ReplacingFileTest, WithoutCommitNothingIsLeftAndAnOlderFileStays) {
    const std::string kept = path("kept.mid");
    writeOld(kept);
    for (const std::string& out : {kept, path("new.mid")}) {
        ReplacingFile file(out);
        ASSERT_TRUE(file.write("half"));
        file.fail("the render failed");
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), "the render failed");
    }
    EXPECT_EQ(read(kept), "old");
    EXPECT_EQ(files(), QStringList{"kept.mid"});
}

TEST_F(ReplacingFileTest, AFileThatCannotBeMadeSaysWhy) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::pair<std::string, std::string> cases[] = {
        {path("missing/song.mid"), "No such file or directory"},
        {path("folder"), "it is a folder"},
    };
    for (const auto& [out, why] : cases) {
        ReplacingFile file(out);
        EXPECT_FALSE(file.ok()) << out;
        EXPECT_FALSE(file.write("x")) << out;
        EXPECT_FALSE(file.commit()) << out;
        EXPECT_EQ(file.error(), why) << out;
    }
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ReplacingFileTest, AReplacedFileKeepsItsPermissionsANewOneFollowsTheUmask) {
    const std::string kept = path("kept.wav");
    writeOld(kept);
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    const mode_t mask = umask(022);
    for (const std::string& out : {kept, path("new.wav")}) {
        ReplacingFile file(out);
        ASSERT_TRUE(file.write("x") && file.commit()) << file.error();
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(path("new.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace orvane
