#include "song/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>

// The umask is the whole process's: a render thread that changed it, even for
// a moment, would change the mode of files the other threads make. Every call
// in this program comes through here and is counted.
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) {
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

#include "tests/support/files.h"

namespace orvane {
namespace {

using Hiding = ReplacingFile::Hiding;
constexpr Hiding kHidings[] = {Hiding::Unnamed, Hiding::TemporaryName};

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
    for (const Hiding hiding : kHidings) {
        const std::string out = path("song.mid");
        writeOld(out);
        {
            ReplacingFile file(out, hiding);
            ASSERT_TRUE(file.ok()) << file.error();
            ASSERT_TRUE(file.write("new "));
            EXPECT_EQ(read(out), "old");  // while it is being written
            ASSERT_TRUE(file.write("bytes"));
            ASSERT_TRUE(file.commit()) << file.error();
        }
        EXPECT_EQ(read(out), "new bytes");
        EXPECT_EQ(files(), QStringList{"song.mid"});
    }
}

TEST_F(ReplacingFileTest, WithoutCommitNothingIsLeftAndAnOlderFileStays) {
    const std::string kept = path("kept.mid");
    writeOld(kept);
    for (const Hiding hiding : kHidings) {
        for (const std::string& out : {kept, path("new.mid")}) {
            ReplacingFile file(out, hiding);
            ASSERT_TRUE(file.write("half"));
            file.fail("the render failed");
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(file.error(), "the render failed");
        }
    }
    EXPECT_EQ(read(kept), "old");
    EXPECT_EQ(files(), QStringList{"kept.mid"});
}

// Unnamed until committed: a program killed while it writes (the file is
// then never discarded) leaves nothing in the folder.
TEST_F(ReplacingFileTest, TheFileHasNoNameInTheFolderUntilItIsComplete) {
    const std::string out = path("song.wav");
    ReplacingFile file(out);
    ASSERT_TRUE(file.write("audio")) << file.error();
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(files(), QStringList{"song.wav"});
    EXPECT_EQ(read(out), "audio");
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
        EXPECT_EQ(file.nameIsAFolder(), out == path("folder")) << out;
    }
    EXPECT_TRUE(files().isEmpty());
}

// A file name of `bytes` bytes ending in `suffix`: ASCII letters, or as many
// three-byte Japanese characters as fit, topped up with letters.
std::string NameOfLength(size_t bytes, bool japanese, const std::string& suffix) {
    std::string name;
    while (japanese && name.size() + 3 + suffix.size() <= bytes) name += "録";
    name.append(bytes - suffix.size() - name.size(), 'a');
    return name + suffix;
}

// Any name the file system takes can be written, however little room it
// leaves for a hidden name beside it (NAME_MAX is 255 bytes here).
TEST_F(ReplacingFileTest, EveryNameTheFileSystemTakesIsWritten) {
    struct Case {
        size_t bytes;
        bool japanese;
        const char* suffix;
    };
    const Case cases[] = {
        {1, false, ""},      {247, false, ".mid"}, {248, false, ".wav"}, {255, false, ".ovs"},
        {247, true, ".ovs"}, {248, true, ".mid"},  {255, true, ".wav"},  {255, true, ""},
    };
    for (const Hiding hiding : kHidings) {
        for (const Case& c : cases) {
            const std::string name = NameOfLength(c.bytes, c.japanese, c.suffix);
            ASSERT_EQ(name.size(), c.bytes);
            SCOPED_TRACE(testing::Message() << c.bytes << " bytes: " << name);
            const std::string out = dir.filePath(QString::fromUtf8(name)).toStdString();
            {
                ReplacingFile file(out, hiding);
                ASSERT_TRUE(file.write(name)) << file.error();
                ASSERT_TRUE(file.commit()) << file.error();
            }
            EXPECT_EQ(read(out), name);
            EXPECT_EQ(files(), QStringList{QString::fromUtf8(name)});
            QFile::remove(QString::fromStdString(out));
        }
    }
}

// One byte past what the file system takes fails at once, before anything
// is written, and says why.
TEST_F(ReplacingFileTest, ANameTooLongForTheFileSystemSaysSoAtOnce) {
    for (const Hiding hiding : kHidings) {
        for (const bool japanese : {false, true}) {
            const std::string out =
                dir.filePath(QString::fromUtf8(NameOfLength(256, japanese, ".wav"))).toStdString();
            ReplacingFile file(out, hiding);
            EXPECT_FALSE(file.ok());
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(file.error(), "File name too long");
        }
    }
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ReplacingFileTest, AReplacedFileKeepsItsPermissionsANewOneFollowsTheUmask) {
    const mode_t mask = umask(027);
    for (const Hiding hiding : kHidings) {
        SCOPED_TRACE(static_cast<int>(hiding));
        const std::string kept = path("kept.wav"), made = path("new.wav");
        QFile::remove(QString::fromStdString(made));
        writeOld(kept);
        ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
        const int callsBefore = umaskCalls;
        for (const std::string& out : {kept, made}) {
            ReplacingFile file(out, hiding);
            ASSERT_TRUE(file.write("x") && file.commit()) << file.error();
        }
        EXPECT_EQ(umaskCalls, callsBefore) << "the umask was changed, if only for a moment";
        struct stat st {};
        ASSERT_EQ(stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u);
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    umask(mask);
}

}  // namespace
}  // namespace orvane
