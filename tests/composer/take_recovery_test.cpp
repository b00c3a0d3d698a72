// The take kept on disk while it is recorded, and offered at the next start
// when the program did not live to save or drop it.
#include "composer/take_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>

#include "composer/composer.h"
#include "tests/composer/composer_rig.h"
#include "tests/composer/pattern_folder.h"

namespace orvane {
namespace {

using test::ComposerRig;

std::string readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
}

std::string songText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The files of the recovery folder, hidden ones too.
QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TEST(TakeRecoveryFile, HoldsTheTakeAtMostOneIntervalBehindAndGoesWithIt) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath("state/orvane").toStdString();  // made when needed
    TakeRecovery recovery(folder);
    Take take;
    take.Recording = true;
    recovery.begin(10.0);
    recovery.waitIdle();
    const std::string first = recovery.path();
    const std::string name = "take-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(first.rfind(folder + "/" + name, 0), 0u) << first;
    EXPECT_TRUE(first.ends_with(".ovs")) << first;
    EXPECT_EQ(QFileInfo(QString::fromStdString(folder)).permissions() & 0x0077, 0)
        << "the folder is the user's alone";
    EXPECT_EQ(readFile(first), "");

    take.AppendOn(9, 1, 42, 100);
    take.AppendOff(9, 42);
    recovery.keep(take, 10.49);
    recovery.waitIdle();
    EXPECT_EQ(readFile(first), "") << "handed over only once the interval has passed";
    recovery.keep(take, 10.5);
    recovery.waitIdle();
    EXPECT_EQ(readFile(first), songText(take.lines()));
    take.AppendOn(1, 81, 60, 127);
    recovery.keep(take, 10.6);
    recovery.flush(take);
    recovery.waitIdle();
    EXPECT_EQ(readFile(first), songText(take.lines())) << "a flush hands everything over";

    // A new take: the first one's file goes.
    take.Empty();
    recovery.begin(11.0);
    recovery.waitIdle();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(first)));
    EXPECT_NE(recovery.path(), first);
    EXPECT_EQ(readFile(recovery.path()), "");
    recovery.discard();
    recovery.waitIdle();
    EXPECT_EQ(recovery.path(), "");
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
              QStringList{});
}

// Two programs at once never share or destroy each other's file: a file is
// offered only when no running program holds its lock.
TEST(TakeRecoveryFile, ARunningProgramsTakeIsNeverOfferedAKilledOnesIs) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    {
        // Another recorder in this very process counts as another program.
        TakeRecovery recovery(folder);
        Take take;
        take.Recording = true;
        recovery.begin(0);
        take.AppendOff(1, 60);
        recovery.flush(take);
        recovery.waitIdle();
        EXPECT_TRUE(FindUnsavedTakes(folder).empty());
        EXPECT_EQ(filesIn(dir).size(), 1) << "and it is left alone";
    }
    // Ended without saving or dropping the take: the file stays, unlocked.
    auto found = FindUnsavedTakes(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].take().lines(), std::vector<std::string>{"0000.00\tOFF\t1\t60"});
    found[0].remove();
    EXPECT_EQ(filesIn(dir), QStringList{});

    QProcess probe;
    probe.start(TAKE_RECOVERY_PROBE, {dir.path(), "12"});
    ASSERT_TRUE(probe.waitForReadyRead(20000)) << probe.readAllStandardError().toStdString();
    const std::string path = probe.readLine().trimmed().toStdString();
    EXPECT_TRUE(FindUnsavedTakes(folder).empty()) << "the probe is alive";
    probe.kill();  // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(probe.waitForFinished(20000));
    found = FindUnsavedTakes(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path(), path);
    const Take& take = found[0].take();
    ASSERT_EQ(take.TakeLineCount, 12);
    EXPECT_EQ(take.line(11), "0002,75\tON\t9\t1\t42\t100");
    EXPECT_EQ(take.decimalPoint(), ",") << "read back with the separator it was written with";
}

// Whether this process holds `path` open through a descriptor that could
// take the lock NFS takes for flock: an fcntl write lock, which needs the
// descriptor open for writing.
bool HeldOpenForAnNfsLock(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        const int fd = std::stoi(entry.path().filename().string());
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return false;
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        return true;
    }
    return false;
}

// On an NFS home flock is an fcntl lock: the recorder's own file and a take
// left behind are both held through descriptors open for writing, or the
// take would be neither kept to itself nor ever offered.
TEST(TakeRecoveryFile, FilesAreLockedThroughDescriptorsOpenForWriting) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeFile(dir.filePath("take-8-abcdef.ovs"), "0001.50\tOFF\t1\t60\r\n");
    const auto found = FindUnsavedTakes(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(HeldOpenForAnNfsLock(found[0].path()));

    TakeRecovery recovery(folder);
    recovery.begin(0);
    recovery.waitIdle();
    EXPECT_TRUE(HeldOpenForAnNfsLock(recovery.path()));
}

TEST(TakeRecoveryFile, OnlyTakeFilesWithLinesAreOfferedEmptyOnesGo) {
    QTemporaryDir dir;
    const std::string line = "0001.50\tOFF\t1\t60";
    writeFile(dir.filePath("take-1-aaaaaa.ovs"), "");                   // recorded nothing
    writeFile(dir.filePath("take-2-bbbbbb.ovs"), line + "\r\n0001.6");  // cut short
    writeFile(dir.filePath(".take-3-cccccc.ovs"), line + "\r\n");       // still being made
    writeFile(dir.filePath("notes.ovs"), line + "\r\n");
    QDir(dir.path()).mkdir("take-4-dddddd.ovs");
    ASSERT_EQ(::symlink(dir.filePath("notes.ovs").toLocal8Bit().constData(),
                        dir.filePath("take-5-eeeeee.ovs").toLocal8Bit().constData()),
              0);

    auto found = FindUnsavedTakes(dir.path().toStdString());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path(), dir.filePath("take-2-bbbbbb.ovs").toStdString());
    EXPECT_EQ(found[0].take().lines(), std::vector<std::string>{line});
    EXPECT_EQ(filesIn(dir), (QStringList{".take-3-cccccc.ovs", "notes.ovs", "take-2-bbbbbb.ovs",
                                         "take-5-eeeeee.ovs"}));
}

// A folder in which no file can be made, whoever runs the test: /proc takes
// no new file even from root, who writes in any folder of the disk.
QString UnwritableFolder(const QTemporaryDir& dir) {
    if (::geteuid() == 0) return "/proc";
    QDir(dir.path()).mkdir("read-only");
    QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::ExeOwner);
    return dir.filePath("read-only");
}

// The take's file goes once the take is saved or the user says No; a take
// that was not saved is offered again at the next start.
TEST(UnsavedTakes, AreOfferedAndSavedInTheTakesDialogOrDiscarded) {
    const std::vector<std::string> lines = {"0000.00\tON\t1\t81\t60\t127", "0000.50\tOFF\t1\t60"};
    struct Case {
        const char* name;
        MessageResult answer;
        std::deque<std::string> files;  // none left: cancelled
        std::vector<std::string> asked;
        bool saved;
        bool kept;
    } cases[] = {
        {"saved", MessageResult::Yes, {"take.ovs"}, {"message", "save"}, true, false},
        {"a failed write asks again",
         MessageResult::Yes,
         {"blocked.ovs", "take.ovs"},
         {"message", "save", "message", "save"},
         true,
         false},
        {"save cancelled", MessageResult::Yes, {}, {"message", "save"}, false, true},
        {"a folder that cannot be written, then cancelled",
         MessageResult::Yes,
         {"<unwritable>/take.ovs"},
         {"message", "save", "message", "save"},
         false,
         true},
        {"a full disk, then cancelled",
         MessageResult::Yes,
         {"full.wav"},
         {"message", "save", "message", "save"},
         false,
         true},
        {"discarded", MessageResult::No, {"take.ovs"}, {"message"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state, out;
        QDir(out.path()).mkdir("blocked.ovs");
        const QString unwritable = UnwritableFolder(out);
        const QString left = state.filePath("take-7-abcdef.ovs");
        writeFile(left, songText(lines));
        test::RecordingDialogs dialogs;
        dialogs.questionAnswers = {c.answer};
        for (const std::string& file : c.files) {
            const QString f = QString::fromStdString(file).replace("<unwritable>", unwritable);
            dialogs.fileAnswers.push_back((f.startsWith('/') ? f : out.filePath(f)).toStdString());
        }
        std::vector<std::string> exported;
        OfferUnsavedTakes(state.path().toStdString(), dialogs, [&](const Take& take) {
            return SaveTakeAs(take, dialogs,
                              [&](const EventTable&, const std::string& path, std::string_view) {
                                  exported.push_back(path);
                                  return ExportResult{ExportOutcome::Unwritable,
                                                      "No space left on device"};
                              }) == SaveOutcome::Written;
        });

        std::vector<std::string> asked;
        for (const auto& a : dialogs.asked) asked.push_back(a.kind);
        EXPECT_EQ(asked, c.asked);
        ASSERT_FALSE(dialogs.asked.empty());
        EXPECT_EQ(dialogs.asked[0].text,
                  "保存されていない録音があります。\r\n今すぐ保存しますか？");
        if (asked.size() > 1) {
            EXPECT_EQ(dialogs.asked[1].text, "ファイルを名前を付けて保存する");
            EXPECT_EQ(dialogs.asked[1].filter,
                      "Orvane Songファイル(*.ovs)|*.ovs\n"
                      "Standard MIDI File (*.mid)|*.mid\n"
                      "WAV audio (*.wav)|*.wav");
        }
        EXPECT_EQ(QFile::exists(out.filePath("take.ovs")), c.saved);
        if (c.saved) {
            EXPECT_EQ(readFile(out.filePath("take.ovs").toStdString()), songText(lines));
        }
        EXPECT_EQ(filesIn(state), c.kept ? QStringList{"take-7-abcdef.ovs"} : QStringList{});
        if (c.kept) {
            EXPECT_EQ(readFile(left.toStdString()), songText(lines));
            const auto again = FindUnsavedTakes(state.path().toStdString());
            ASSERT_EQ(again.size(), 1u) << "offered at the next start";
            EXPECT_EQ(again[0].take().lines(), lines);
        }
        // Song files are written here: only the other kinds reach the exporter.
        for (const auto& path : exported) EXPECT_TRUE(path.ends_with(".wav")) << path;
    }
}

TEST(UnsavedTakes, AnExportReadsTheTakeWithTheSeparatorItWasRecordedWith) {
    QTemporaryDir state, out;
    writeFile(state.filePath("take-7-abcdef.ovs"),
              "0000,25\tON\t1\t81\t60\t127\r\n0001,50\tOFF\t1\t60\r\n");
    test::RecordingDialogs dialogs;
    dialogs.fileAnswers = {out.filePath("take.mid").toStdString()};
    std::vector<float> times;
    OfferUnsavedTakes(state.path().toStdString(), dialogs, [&](const Take& take) {
        return SaveTakeAs(take, dialogs,
                          [&](const EventTable& song, const std::string&, std::string_view) {
                              times = song.EventTime;
                              return ExportResult{ExportOutcome::Written, {}};
                          }) == SaveOutcome::Written;
    });
    EXPECT_EQ(times, (std::vector<float>{0.25f, 1.5f}));
}

// The performance loop keeps the take on disk as it is played.
class RecoveredPerformance : public testing::Test {
  protected:
    RecoveredPerformance() { rig.composer.recovery = &recovery; }

    // The take's lines already on disk, after everything handed over is written.
    std::string onDisk() {
        recovery.waitIdle();
        return readFile(recovery.path());
    }
    // The take's lines stamped no later than `seconds`.
    std::string takeUntil(double seconds) const {
        std::string text;
        for (const std::string& line : rig.composer.take.lines()) {
            if (std::stod(line.substr(0, line.find('\t'))) > seconds) break;
            text += line + "\r\n";
        }
        return text;
    }

    test::PatternFolder folder;
    const std::string patterns = [this] {
        folder.write("d0.txt", {test::EveryStep('!')});
        return folder.path();
    }();
    ComposerRig rig{patterns};
    QTemporaryDir state, out;
    TakeRecovery recovery{state.path().toStdString()};
};

TEST_F(RecoveredPerformance, AtMostHalfASecondIsMissingAndTheWholeTakeWhileTheDialogShows) {
    Composer& composer = rig.composer;
    for (double at : {0.3, 0.77, 1.31, 2.05, 2.93}) {
        rig.at(at, [&, at] {
            const std::string disk = onDisk();
            const std::string take = songText(composer.take.lines());
            EXPECT_EQ(take.rfind(disk, 0), 0u) << "the take's lines in order, at " << at;
            // Stamped at steps and frames: a hundredth more for the rounding.
            EXPECT_GE(disk.size(), takeUntil(at - TakeRecovery::kWriteInterval - 0.02).size())
                << "at " << at;
            if (at > 1.0) {
                EXPECT_FALSE(disk.empty());
            }
        });
    }
    rig.at(1.0, [&] { composer.MouseDown(kLeftButton, 255, 200); });
    rig.at(1.4, [&] { composer.MouseUp(kLeftButton, 255, 200); });
    rig.at(3.0, [&] { composer.KeyDown(kKeyF3); });
    std::string shownWithDialog;
    rig.dialogs.whileShowing = [&] { shownWithDialog = onDisk(); };
    rig.dialogs.fileAnswers = {out.filePath("take.ovs").toStdString()};
    composer.StartRecordMode();

    EXPECT_EQ(shownWithDialog, songText(composer.take.lines()));
    EXPECT_EQ(readFile(out.filePath("take.ovs").toStdString()), shownWithDialog);
    recovery.waitIdle();
    EXPECT_EQ(filesIn(state), QStringList{}) << "saved: the file goes";
}

TEST_F(RecoveredPerformance, ADroppedTakeLeavesNoFileAndANewTakeStartsAFileOfItsOwn) {
    Composer& composer = rig.composer;
    std::string firstTake;
    rig.at(1.0, [&] {
        onDisk();
        firstTake = recovery.path();
        composer.KeyDown(kKeyF2);  // a new take
    });
    std::string secondTake;
    rig.at(2.0, [&] {
        secondTake = onDisk();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(firstTake)));
    });
    rig.at(2.1, [&] { composer.CloseRequest(); });  // the save dialog is cancelled
    composer.StartRecordMode();

    EXPECT_EQ(secondTake.substr(0, 7), "0000.00") << "from the new take's start";
    EXPECT_EQ(rig.dialogs.asked.size(), 1u);
    recovery.waitIdle();
    EXPECT_EQ(filesIn(state), QStringList{}) << "dropped: the file goes";
}

// The take's file stays until the take is saved or the person drops it by
// cancelling the dialog at once. A cancel after a failed save (a full disk, a
// folder that cannot be written) keeps it, to be offered at the next start,
// and the failure's message says so; a take recorded after it gets a file of
// its own.
TEST_F(RecoveredPerformance, ACancelAfterAFailedSaveKeepsTheTakesFile) {
    QDir(out.path()).mkdir("blocked.ovs");  // no song file can take its place
    struct Case {
        const char* what;
        std::deque<std::string> answers;  // "": cancel
        bool kept;
    } cases[] = {
        {"saved", {"take.ovs"}, false},
        {"cancelled at once", {""}, false},
        {"a failed save, then saved", {"blocked.ovs", "take.ovs"}, false},
        {"a failed save, then cancelled", {"blocked.ovs", ""}, true},
    };
    Composer& composer = rig.composer;
    double start = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseState;
        TakeRecovery caseRecovery{caseState.path().toStdString()};
        composer.recovery = &caseRecovery;
        rig.dialogs.asked.clear();
        rig.dialogs.fileAnswers.clear();
        for (const std::string& a : c.answers) {
            rig.dialogs.fileAnswers.push_back(a.empty() ? a
                                                        : out.filePath(a.c_str()).toStdString());
        }
        start += 10;
        rig.at(start + 1.0, [&] { composer.KeyDown(kKeyF3); });
        composer.StartRecordMode();
        const std::vector<std::string> take = composer.take.lines();
        caseRecovery.waitIdle();

        const auto messages = rig.dialogs.messages();
        if (c.answers.front() == "blocked.ovs") {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].ends_with("\r\n\r\n" + std::string(kTakeKeptNote)))
                << messages[0];
        }
        ASSERT_EQ(filesIn(caseState).size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(FindUnsavedTakes(caseState.path().toStdString()).at(0).take().lines(), take)
            << "offered at the next start";
        const QString kept = filesIn(caseState).at(0);
        rig.at(start + 3.0, [&] { composer.KeyDown(kKeyF3); });
        rig.dialogs.fileAnswers = {""};
        composer.StartRecordMode();  // a new take, dropped
        caseRecovery.waitIdle();
        EXPECT_EQ(filesIn(caseState), QStringList{kept});
        EXPECT_EQ(FindUnsavedTakes(caseState.path().toStdString()).at(0).take().lines(), take);
    }
    composer.recovery = &recovery;
}

// A take that cannot be kept on disk is said before the save dialog shows,
// with the reason, and written to standard error once; the message of a
// failed save then says that a cancel loses the take.
TEST_F(RecoveredPerformance, ATakeThatCannotBeKeptOnDiskIsSaid) {
    QTemporaryDir dir;
    TakeRecovery unusable{(UnwritableFolder(dir) + "/orvane").toStdString()};
    Composer& composer = rig.composer;
    composer.recovery = &unusable;
    QDir(out.path()).mkdir("blocked.ovs");
    rig.dialogs.fileAnswers = {out.filePath("blocked.ovs").toStdString(), ""};
    rig.at(1.0, [&] { composer.KeyDown(kKeyF3); });
    testing::internal::CaptureStderr();
    composer.StartRecordMode();
    const std::string log = testing::internal::GetCapturedStderr();

    std::vector<std::string> asked;
    for (const auto& a : rig.dialogs.asked) asked.push_back(a.kind);
    EXPECT_EQ(asked, (std::vector<std::string>{"message", "save", "message", "save"}));
    const auto messages = rig.dialogs.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with(kTakeUnkeptMessage)) << messages[0];
    EXPECT_GT(messages[0].size(), std::string(kTakeUnkeptMessage).size() + 2) << "and why";
    EXPECT_TRUE(messages[1].ends_with(kTakeNotKeptNote)) << messages[1];
    const std::string logged = "cannot keep the take in " + unusable.folder() + ": ";
    ASSERT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged, log.find(logged) + 1), std::string::npos) << "once: " << log;
    composer.recovery = &recovery;
}

TEST_F(RecoveredPerformance, AFreePerformanceKeepsNothing) {
    rig.at(1.0, [&] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.StartFreeMode();
    recovery.waitIdle();
    EXPECT_EQ(filesIn(state), QStringList{});
}

}  // namespace
}  // namespace orvane
