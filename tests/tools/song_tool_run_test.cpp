// The orvane-song program itself, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>

#include "tests/support/files.h"
#include "tools/song/song_tool.h"

namespace orvane {
namespace {

struct ToolRun {
    // True for a run that timed out or did not exit normally; `code` then means nothing.
    bool crashed = false;
    int code = -1;
    std::string out, err;
};

// Runs orvane-song with the C locale (a full stop as decimal point). With a
// limit, the program may write files of at most that many bytes. A run that
// has not ended after `waitMs` is killed and counts as crashed.
ToolRun runTool(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY,
                int waitMs = 120000) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    // The modifier runs in the child between fork and exec, so the limit applies to orvane-song
    // alone.
    process.setChildProcessModifier([fileSizeLimit] {
        // Soft and hard limits alike, so the tool cannot raise its own limit.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    });
    process.start(ORVANE_SONG_TOOL, args);
    ToolRun run;
    // After a timeout, `out` and `err` stay empty and `code` stays -1.
    if (!process.waitForFinished(waitMs)) {
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Empty when `part` is found. EXPECT_EQ(contains(...), "") therefore prints the whole text when it
// fails.
std::string contains(const std::string& text, const std::string& part) {
    return text.find(part) == std::string::npos ? "missing \"" + part + "\" in:\n" + text : "";
}

class SongToolRun : public testing::Test {
  protected:
    QString write(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        test::WriteFile(path.toStdString(), bytes);
        return path;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a hidden temporary file left beside an output shows up.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Removed with all it holds when the fixture ends, so cases never see each other's files.
    QTemporaryDir dir;
};

TEST_F(SongToolRun, InfoShowsWhatTheSongHolds) {
    const QString small = QString(ORVANE_TEST_DATA_DIR) + "/tools/data/small.ovs";
    const ToolRun r = runTool({"info", small});
    EXPECT_FALSE(r.crashed);
    // kExitDone comes only with a clean report; `r.err` is printed should the code differ.
    EXPECT_EQ(r.code, kExitDone) << r.err;
    EXPECT_EQ(r.out,
              "song      " + small.toStdString() + "\n" +
                  "events    20 (9 ON, 9 OFF, 2 of other kinds, which send nothing)\n"
                  "duration  0001.50 s (the Player shows 0001.20, the time of the last line)\n"
                  "channels  4\n"
                  "  1   program 81          notes 60..64 (C4..E4)         2 ON, 2 OFF\n"
                  "  6   program 39          notes 39 (D#2)                1 ON, 1 OFF\n"
                  "  8   programs 94, 114    notes 67..72 (G4..C5)         3 ON, 3 OFF\n"
                  "  9   program 1           notes 35..42 (B1..F#2)        3 ON, 3 OFF "
                  "(percussion)\n"
                  "notes     35..72 (B1..C5)\n"
                  "left out  none\n");
    EXPECT_EQ(r.err, "");
}

// Every kind of line the reader leaves out, named by its number and reason,
// by every command; a song with nothing left to play gives no output file.
TEST_F(SongToolRun, BadSongsNameTheirLinesAndExitNonZero) {
    std::string full;
    // 32 771 lines against a table that holds 32 769 events: the last two, 32 770 and 32 771, are
    // left out.
    for (int i = 0; i < 32769 + 2; ++i) full += "0000.00\tOFF\t1\t60\r\n";
    const struct {
        const char* name;
        std::string bytes;
        int code;
        std::vector<std::string> says;
    } cases[] = {
        {"missing field",
         "0000.00\tON\t1\t81\t60\r\n0000.50\tOFF\t1\t60\r\n",
         kExitLinesLeftOut,
         {"line 1: a field is missing"}},
        {"not a number",
         "0000.00\tOFF\t1\t60\r\n\r\n0000.5x\tOFF\t1\t60\r\n",
         kExitLinesLeftOut,
         {"line 3: a field that must be a number is not one"}},
        {"out of range",
         "0000.00\tON\t16\t81\t60\t127\r\n0000.10\tOFF\t1\t128\r\n0000.20\tOFF\t1\t60",
         kExitLinesLeftOut,
         {"line 1: a value out of range", "line 2: a value out of range"}},
        {"table full",
         full,
         kExitLinesLeftOut,
         {"lines 32770 to 32771 (2 lines): more events than a song holds (32769)"}},
        {"written with a comma",
         "0001,50\tOFF\t1\t60\r\n",
         kExitNoEvents,
         {"line 1: a field that must be a number", "no events to play"}},
        {"binary",
         std::string("\x00\xff\t\x01ON\r\n\x80", 9),
         kExitNoEvents,
         {"line 1: a field is missing", "line 2: a field is missing", "no events to play"}},
        {"other kinds only", "0000.00\tcue\t3\r\n", kExitNoEvents, {"no events to play"}},
        {"empty", "", kExitNoEvents, {"no events to play"}},
    };
    for (const auto& c : cases) {
        const QString song = write("bad.ovs", c.bytes);
        // Each case runs through every command, because each command reads the song and reports
        // what it left out.
        for (const QString command : {"info", "midi", "wav"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command.toStdString());
            const QString out = path("out." + command);
            QStringList args{command, song};
            // info reports and writes no file; the exports take an output path.
            if (command != "info") args << out;
            const ToolRun r = runTool(args);
            ASSERT_FALSE(r.crashed);
            EXPECT_EQ(r.code, c.code) << r.err;
            // info lists the lines it left out in its report, the exports on stderr.
            const std::string said = r.out + r.err;
            for (const std::string& part : c.says) EXPECT_EQ(contains(said, part), "");
            if (command != "info") {
                for (const std::string& part : c.says) {
                    // Only the per-line parts are echoed to stderr with the song's name; "no
                    // events to play" is not a left-out line.
                    if (!part.starts_with("line")) continue;
                    EXPECT_EQ(contains(r.err, "bad.ovs: left out " + part), "");
                }
                // An export still writes its file when some lines were left out; it writes none
                // only when nothing is left to play.
                EXPECT_EQ(QFile::exists(out), c.code != kExitNoEvents);
            }
            // Cleared so that the next case's check for the file starts from none.
            QFile::remove(out);
        }
    }
}

TEST_F(SongToolRun, ASongThatCannotBeReadSaysWhy) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // A missing path and a directory both count as unreadable, each with its own reason after
    // "cannot read PATH: ".
    const std::pair<QString, const char*> cases[] = {
        {path("missing.ovs"), "No such file or directory"},
        {path("folder"), "directory"},
    };
    for (const auto& [song, why] : cases) {
        for (const QString command : {"info", "midi"}) {
            QStringList args{command, song};
            if (command == "midi") args << path("out.mid");
            const ToolRun r = runTool(args);
            ASSERT_FALSE(r.crashed);
            EXPECT_EQ(r.code, kExitUnreadable);
            EXPECT_EQ(contains(r.err, "cannot read " + song.toStdString() + ": "), "");
            EXPECT_EQ(contains(r.err, why), "");
        }
    }
    // Neither case may create a file, the midi export's output included.
    EXPECT_TRUE(files().isEmpty());
}

// A named pipe (a writer may never come) and a device (/dev/zero never
// ends) are refused at once, by what they are.
TEST_F(SongToolRun, ASpecialFileIsRefusedWithoutWaiting) {
    const QString pipe = path("pipe.ovs");
    // Opening a FIFO for reading blocks until a writer comes, so the tool can pass only by
    // refusing the file before it opens it.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const std::pair<QString, const char*> cases[] = {
        {pipe, "it is a named pipe, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
    };
    for (const auto& [song, why] : cases) {
        for (const QString command : {"info", "midi", "wav"}) {
            SCOPED_TRACE((command + " " + song).toStdString());
            QStringList args{command, song};
            if (command != "info") args << path("out." + command);
            // A 30 s limit, so that a hang counts as a crash well before the default two minutes.
            const ToolRun r = runTool(args, RLIM_INFINITY, 30000);
            ASSERT_FALSE(r.crashed) << "it did not end";
            EXPECT_EQ(r.code, kExitUnreadable);
            EXPECT_EQ(contains(r.err, "cannot read " + song.toStdString() + ": " + why), "");
        }
    }
    // QDir lists special files only with QDir::System, so files() leaves out the FIFO itself; an
    // empty list means no output was made.
    EXPECT_TRUE(files().isEmpty()) << "no output written";
}

// An export that fails on the way, here at a file size limit, leaves nothing
// under its name: an older file of that name stays as it was, and no
// temporary file is left behind.
TEST_F(SongToolRun, AFailedExportLeavesNoHalfFile) {
    std::string busy;
    // Enough events that an export runs into the 65536-byte limit on the way.
    for (int i = 0; i < 20000; ++i) busy += "0000.00\tON\t1\t81\t60\t127\r\n";
    const QString song = write("busy.ovs", busy);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        QString command, output;
        bool older;
        rlim_t limit;
    } cases[] = {
        {"midi", "out.mid", true, 65536},        {"wav", "out.wav", true, 65536},
        {"wav", "new.wav", false, 65536},        {"midi", "nowhere/out.mid", false, RLIM_INFINITY},
        {"wav", "folder", false, RLIM_INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.command + " " + c.output).toStdString());
        const QString out = path(c.output);
        // An older file with known contents, which must come through the failed export unchanged.
        if (c.older) write(c.output, "older");
        const ToolRun r = runTool({c.command, song, out}, c.limit);
        ASSERT_FALSE(r.crashed);
        EXPECT_EQ(r.code, kExitUnwritable);
        EXPECT_EQ(contains(r.err, "cannot write " + out.toStdString() + ": "), "");
        QFile file(out);
        if (c.older) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "older");
        } else if (c.output != "folder") {
            EXPECT_FALSE(file.exists());
        }
        // files() lists no directories, so "folder" is absent. What must remain is the song plus
        // any older file, and nothing hidden.
        QStringList expected{"busy.ovs"};
        if (c.older) expected << c.output;
        expected.sort();
        EXPECT_EQ(files(), expected);
        // Fails, and so leaves it in place, for the directory; it is empty either way.
        QFile::remove(out);
    }
}

// Whether the process has a file open in `folder` other than `except`.
bool HasFileOpenIn(qint64 pid, const QString& folder, const QString& except) {
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = (fds + "/" + fd).toLocal8Bit();
        // readlink writes no terminating NUL, so `n` is used as the length; one byte is kept back
        // from the buffer.
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        const QString opened = QString::fromLocal8Bit(target, n);
        // The "/" after the folder keeps a sibling folder whose name starts the same from
        // matching. `except` is the song, which the tool has open for reading.
        if (opened.startsWith(folder + "/") && opened != except) return true;
    }
    return false;
}

// A render killed on the way, which nothing can clean up after, leaves no
// file: nothing under the name and nothing hidden beside it.
TEST_F(SongToolRun, AKilledRenderLeavesNoFile) {
    // A note held for 3000 s, so the render lasts long enough to be killed in the middle.
    const QString song = write("long.ovs",
                               "0000.00\tON\t1\t81\t60\t127\r\n"
                               "3000.00\tOFF\t1\t60\r\n");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    tool.setProcessEnvironment(env);
    tool.start(ORVANE_SONG_TOOL, {"wav", song, path("out.wav")});
    ASSERT_TRUE(tool.waitForStarted());
    // Killed once the output is open: the render is then under way.
    bool writing = false;
    // At most 12 000 polls of 5 ms, about a minute; the loop stops early if the tool has already
    // ended.
    for (int i = 0; i < 12000 && !writing && tool.state() == QProcess::Running; ++i) {
        writing = HasFileOpenIn(tool.processId(), dir.path(), song);
        if (!writing) usleep(5000);
    }
    ASSERT_TRUE(writing) << "the render did not start";
    // SIGKILL runs no handler in the tool. The check below therefore passes only if no partly
    // written file, hidden or not, is left in the folder.
    kill(static_cast<pid_t>(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished());
    EXPECT_EQ(files().join(" ").toStdString(), "long.ovs");
}

struct Audio {
    SF_INFO info{};
    std::vector<float> left;
};

// If the file cannot be opened, `info` stays zeroed and `left` empty, so the format checks of the
// caller fail.
Audio readWav(const QString& path) {
    Audio audio;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &audio.info);
    if (!file) return audio;
    // libsndfile reads frames interleaved; the loop below keeps channel 0 of each frame.
    std::vector<float> frames(static_cast<size_t>(audio.info.frames * audio.info.channels));
    sf_readf_float(file, frames.data(), audio.info.frames);
    sf_close(file);
    for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(audio.info.channels)) {
        audio.left.push_back(frames[i]);
    }
    return audio;
}

// The period of a stretch of audio by the YIN method: the first lag whose
// normalised difference dips under a threshold. Unlike a spectrum's highest
// peak it does not take a strong overtone for the note.
double RoughFundamental(const float* x, int rate) {
    constexpr int kWindow = 4096;
    // Lags up to rate / 50, so 50 Hz is the lowest pitch found: 882 samples at 44100 Hz.
    const int maxLag = rate / 50;
    std::vector<double> d(static_cast<size_t>(maxLag) + 2, 0.0);
    // The squared difference between the window and itself shifted by `lag`. Index 0 stays 0 and
    // unused, and the input is read up to kWindow + maxLag + 1 samples.
    for (size_t lag = 1; lag < d.size(); ++lag) {
        for (size_t j = 0; j < kWindow; ++j) {
            const double diff = x[j] - x[j + lag];
            d[lag] += diff * diff;
        }
    }
    double sum = 0;
    size_t lag = 1;
    for (; lag < d.size() - 1; ++lag) {
        sum += d[lag];
        // The cumulative mean normalised difference: d[lag] / (sum / lag) < 0.15, rearranged to
        // avoid a division.
        if (lag > 1 && d[lag] * static_cast<double>(lag) < 0.15 * sum) break;
    }
    while (lag < d.size() - 1 && d[lag + 1] < d[lag]) ++lag;
    // Whole-sample lags are coarse: 440 Hz at 44100 Hz has a period near 100.2 samples, and lag
    // 100 gives 441 Hz. Fundamental refines that.
    return static_cast<double>(rate) / static_cast<double>(lag);
}

// The fundamental, refined from the rough one: the frequency within 3 % of
// it where the spectrum of a longer, Hann-windowed stretch peaks.
double Fundamental(const float* x, int rate) {
    constexpr int kLength = 16384;
    const double rough = RoughFundamental(x, rate);
    const double pi = std::acos(-1.0);
    double best = rough, bestPower = -1;
    // Steps of 0.05 Hz across ±3 %; around 440 Hz that is about 528 frequencies, from 426.8 Hz to
    // 453.2 Hz.
    for (double f = rough * 0.97; f <= rough * 1.03; f += 0.05) {
        // Goertzel's recurrence for one frequency.
        const double coefficient = 2 * std::cos(2 * pi * f / rate);
        double s1 = 0, s2 = 0;
        for (int i = 0; i < kLength; ++i) {
            // The Hann window keeps leakage from neighbouring partials from shifting the peak.
            const double hann = 0.5 - 0.5 * std::cos(2 * pi * i / (kLength - 1));
            const double s0 = x[i] * hann + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude at `f`, from the last two states of the recurrence.
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

TEST_F(SongToolRun, AOneNoteSongSoundsItsNoteFromItsTime) {
    const struct {
        const char* name;
        std::string song;
        double hertz;
        double start;  // seconds
        // In the third case the later line at 0.50 s comes first, and the note listed after it at
        // 0.20 s must start at 0.50 s.
        double end;    // the last event's time
    } cases[] = {
        {"square lead A4, half a block off",
         "0000.32\tON\t0\t80\t69\t100\r\n0001.50\tOFF\t0\t69\r\n", 440.0, 0.32, 1.50},
        {"sawtooth lead C4 after a silent event",
         "0000.10\tOFF\t5\t60\r\n0001.23\tON\t0\t81\t60\t100\r\n0002.50\tOFF\t0\t60\r\n", 261.63,
         1.23, 2.50},
        {"square lead A5 listed after a later line, from that line's time",
         "0000.50\tcue\t0\r\n0000.20\tON\t0\t80\t81\t100\r\n0001.50\tOFF\t0\t81\r\n", 880.0, 0.50,
         1.50},
        {"sawtooth lead A2", "0002.01\tON\t0\t81\t45\t110\r\n0003.00\tOFF\t0\t45\r\n", 110.0, 2.01,
         3.00},
        {"piano A3", "0000.37\tON\t0\t0\t57\t127\r\n0001.37\tOFF\t0\t57\r\n", 220.0, 0.37, 1.37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = path("one.wav");
        const ToolRun r = runTool({"wav", write("one.ovs", c.song), wav});
        ASSERT_FALSE(r.crashed);
        ASSERT_EQ(r.code, kExitDone) << r.err;
        const Audio audio = readWav(wav);
        ASSERT_EQ(audio.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ASSERT_EQ(audio.info.samplerate, 44100);
        ASSERT_EQ(audio.info.channels, 2);
        // The file runs two seconds past the last event, give or take 3 ms.
        EXPECT_NEAR(audio.info.frames / 44100.0, c.end + 2.0, 0.003);

        size_t first = 0;
        while (first < audio.left.size() && audio.left[first] == 0.0f) ++first;
        EXPECT_NEAR(first / 44100.0, c.start, 0.001);
        // 4410 samples are 0.1 s at 44100 Hz.
        const auto from = first + 4410;  // past the attack
        // Fundamental reads 16 384 samples from `from`; RoughFundamental reads fewer (4096 + 883).
        ASSERT_LT(from + 16384, audio.left.size());
        // Within 1 %, about ±4.4 Hz at A4; a semitone is near 6 %, so a wrong note fails.
        EXPECT_NEAR(Fundamental(&audio.left[from], 44100), c.hertz, c.hertz * 0.01);
    }
}

}  // namespace
}  // namespace orvane
