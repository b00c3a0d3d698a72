/*
 * Tests for the song reader. ReadSongText turns a whole text into an EventTable plus a
 * LeftOutLines record of the lines it rejected, while SongReader produces the same result
 * incrementally through feed, then finish, then result. Several tests read one text both ways,
 * feeding down to single bytes, and require identical results, so line ends and the line-length
 * bound must behave the same across piece edges. ParseSongTime is checked alone against a given
 * decimal separator, and ReadSongFile must refuse anything that is not a regular file without
 * blocking.
 */
#include "song/song_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// gtest finds this overload by argument-dependent lookup, so failed comparisons of rejected lines
// print readably; the fault is shown as its underlying integer.
void PrintTo(const RejectedLine& r, std::ostream* os) {
    *os << "line " << r.lineNumber << " fault " << static_cast<int>(r.fault);
}

// Prints a counted run as its count and its first and last lines, reusing the RejectedLine printer
// for each end.
void PrintTo(const CountedLines& c, std::ostream* os) {
    *os << c.count << " lines, ";
    PrintTo(c.first, os);
    *os << " to ";
    PrintTo(c.last, os);
}

namespace {

// Every case sits between two good lines and after an empty one, so the bad
// line is line 3 and the lines around it must still load.
TEST(SongReader, LeavesOutBadLinesAndLoadsTheRest) {
    struct Case {
        const char* line;
        std::optional<LineFault> fault;  // nothing: the line loads
    } cases[] = {
        {"0001.00", LineFault::MissingField},
        {"0001.00\tON\t1\t2\t3", LineFault::MissingField},
        {"0001.00\tOFF\t1", LineFault::MissingField},
        {"0001.00\tcue", LineFault::MissingField},
        {"   ", LineFault::MissingField},  // not empty: a line without a kind
        {"abc\tON\t1\t2\t3\t4", LineFault::NotANumber},
        {"1e3\tOFF\t1\t60", LineFault::NotANumber},
        {"0001.00\tON\tx\t2\t3\t4", LineFault::NotANumber},
        {"0001.00\tON\t1\t2\t3\t4.5", LineFault::NotANumber},
        {"0001.00\tOFF\t1\t", LineFault::NotANumber},
        {"0001.00\tON\t16\t2\t3\t4", LineFault::OutOfRange},
        {"0001.00\tON\t-1\t2\t3\t4", LineFault::OutOfRange},
        {"0001.00\tON\t1\t128\t3\t4", LineFault::OutOfRange},
        {"0001.00\tON\t1\t2\t128\t4", LineFault::OutOfRange},
        {"0001.00\tON\t1\t2\t3\t128", LineFault::OutOfRange},
        {"0001.00\tOFF\t1\t-5", LineFault::OutOfRange},
        {"0001.00\tcue\t99", LineFault::OutOfRange},
        {"100000000.00\tOFF\t1\t60", LineFault::OutOfRange},
        {"99999999.99\tOFF\t1\t60", LineFault::OutOfRange},  // 10^8 in single precision
        {"0001.00\tON\t15\t127\t127\t0", std::nullopt},
        {"0001.00\tOFF\t0\t0\textra\tfields", std::nullopt},
        {"0001.00\tcue\t3", std::nullopt},
        {"0001.00\t\t3", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("0000.10\tOFF\t1\t60\r\n\r\n") + c.line + "\r\n0000.20\tOFF\t1\t61\r\n";
        const SongReadResult r = ReadSongText(text, ".");
        // The note-61 line is always the last one loaded, at index 1 when the case is rejected and
        // index 2 when it loads, which proves that reading goes on past the bad line.
        const int loaded = c.fault ? 2 : 3;
        EXPECT_EQ(r.events.EventCount, loaded) << c.line;
        EXPECT_EQ(r.events.EventNote[static_cast<size_t>(loaded) - 1], 61) << c.line;
        if (c.fault) {
            EXPECT_EQ(r.rejected.listed(), (std::vector<RejectedLine>{{3, *c.fault}})) << c.line;
        } else {
            EXPECT_TRUE(r.rejected.empty()) << c.line;
        }
    }
}

TEST(SongReader, KeepsEachKindsFieldsAndTheFileOrder) {
    // The third line's kind is lowercase "on", which the reader does not take as ON: it keeps only
    // the time and channel, and its note stays 0.
    const SongReadResult r = ReadSongText(
        "0002.50\tON\t9\t1\t42\t100\r\n0001.25\tOFF\t9\t42\r\n0000.75\ton\t4\t5\t6\t7\r\n", ".");
    ASSERT_EQ(r.events.EventCount, 3);
    const EventTable& e = r.events;
    EXPECT_EQ(e.EventTime[0], 2.5f);
    EXPECT_EQ(e.EventKind[0], "ON");
    EXPECT_EQ((std::vector<int>{e.EventChannel[0], e.EventProgram[0], e.EventNote[0],
                                e.EventVelocity[0]}),
              (std::vector<int>{9, 1, 42, 100}));
    EXPECT_EQ(e.EventTime[1], 1.25f);
    EXPECT_EQ(e.EventKind[1], "OFF");
    EXPECT_EQ(e.EventChannel[1], 9);
    EXPECT_EQ(e.EventNote[1], 42);
    // Another kind reads its time and channel only.
    EXPECT_EQ(e.EventKind[2], "on");
    EXPECT_EQ(e.EventChannel[2], 4);
    EXPECT_EQ(e.EventNote[2], 0);
    // The total is the last line's time, not the latest one.
    EXPECT_EQ(e.total(), 0.75f);
}

TEST(SongReader, LineNumbersCountEveryLineWhateverItsEnd) {
    const std::string bad = "x\tOFF\t1\t60";
    const std::string good = "0000.10\tOFF\t1\t60";
    // events is how many good lines load; badLine is the expected number of the one NotANumber
    // line.
    struct Case {
        std::string text;
        int events;
        int badLine;
    } cases[] = {
        {good + "\r\n" + bad + "\r\n", 1, 2},
        {good + "\n\n" + bad, 1, 3},
        {good + "\r" + good + "\r" + bad + "\r", 2, 3},
        {good + "\r\r\n" + bad, 1, 3},  // CR, then CR LF: an empty line between
        {"\r\n\r\n\r\n" + bad + "\r\n" + good, 1, 4},
        {"\xEF\xBB\xBF" + good + "\r\n" + bad, 1, 2},
    };
    for (const auto& c : cases) {
        const SongReadResult whole = ReadSongText(c.text, ".");
        EXPECT_EQ(whole.events.EventCount, c.events) << c.text;
        EXPECT_EQ(whole.rejected.listed(),
                  (std::vector<RejectedLine>{{c.badLine, LineFault::NotANumber}}))
            << c.text;
        // A file arrives in pieces; a CR LF may be cut in two.
        SongReader pieces(".");
        // Single-byte pieces split every CR LF, so the reader must hold a trailing CR until the
        // next byte shows whether an LF follows; otherwise it would count an extra line.
        for (char ch : c.text) pieces.feed(std::string_view(&ch, 1));
        // Several texts end without a line end, and their last line is only handled once finish is
        // called.
        pieces.finish();
        EXPECT_EQ(pieces.result().events.EventCount, c.events) << c.text;
        EXPECT_EQ(pieces.result().rejected, whole.rejected) << c.text;
    }
}

// A time must use exactly the separator passed in. Surrounding spaces, a sign and missing whole
// digits are accepted; exponents, hex, a second separator and digit grouping are not.
TEST(SongReader, TimesReadUnderTheGivenDecimalSeparator) {
    struct Case {
        const char* text;
        const char* point;
        std::optional<double> seconds;
    } cases[] = {
        {"0012.35", ".", 12.35},
        {"0012,35", ",", 12.35},
        {"0012.35", ",", std::nullopt},
        {"0012,35", ".", std::nullopt},
        {"12", ".", 12.0},
        {".5", ".", 0.5},
        {" 7.25 ", ".", 7.25},
        {"10000.50", ".", 10000.5},
        {"-1.5", ".", -1.5},
        {"1.2.3", ".", std::nullopt},
        {".", ".", std::nullopt},
        {"", ".", std::nullopt},
        {"0x10", ".", std::nullopt},
        {"1 000.5", ".", std::nullopt},
        {"0003\xD9\xAB"
         "50",
         "\xD9\xAB", 3.5},  // a separator of more than one byte
    };
    for (const auto& c : cases) {
        const auto seconds = ParseSongTime(c.text, c.point);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text << " " << c.point;
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.text;
        }
    }
    // The table keeps single precision, rounded to the nearest.
    const SongReadResult r = ReadSongText("0012,35\tOFF\t1\t60\r\n0012.35\tOFF\t1\t60\r\n", ",");
    ASSERT_EQ(r.events.EventCount, 1);
    EXPECT_EQ(r.events.EventTime[0], 12.35f);
    EXPECT_EQ(r.rejected.listed(), (std::vector<RejectedLine>{{2, LineFault::NotANumber}}));
}

TEST(SongReader, TheTableHoldsTheFirst32769EventsAndCountsTheLinesBeyond) {
    for (const int beyond : {0, 1, 3}) {
        std::string text = "bad\tOFF\t1\t60\r\n";
        for (int i = 0; i < EventTable::kCapacity + beyond; ++i) {
            text += "0001.00\tOFF\t" + std::to_string(i % 16) + '\t' + std::to_string(i % 128) +
                    "\r\n\r\n";
        }
        const SongReadResult r = ReadSongText(text, ".");
        ASSERT_EQ(r.events.EventCount, EventTable::kCapacity);
        const auto last = static_cast<size_t>(EventTable::kCapacity - 1);
        EXPECT_EQ(r.events.EventNote[last], (EventTable::kCapacity - 1) % 128);
        const RejectedLine bad{1, LineFault::NotANumber};
        EXPECT_EQ(r.rejected.listed(), std::vector<RejectedLine>{bad}) << beyond;
        // size counts every rejected line, but listed shows only the bad first line: the TableFull
        // lines are only counted, through beyondTable.
        EXPECT_EQ(r.rejected.size(), 1 + beyond);
        EXPECT_EQ(r.rejected.front(), bad);
        // Event lines every other line, after the bad first one.
        const auto lineOf = [](int event) { return std::int64_t{2} + 2 * event; };
        const RejectedLine first{lineOf(EventTable::kCapacity), LineFault::TableFull};
        const RejectedLine lastBeyond{lineOf(EventTable::kCapacity + beyond - 1),
                                      LineFault::TableFull};
        // With beyond 3 the run holds 3 lines, from lineOf(kCapacity) to lineOf(kCapacity + 2);
        // with 0 it is a default CountedLines.
        EXPECT_EQ(r.rejected.beyondTable(),
                  beyond ? (CountedLines{beyond, first, lastBeyond}) : CountedLines{})
            << beyond;
        // back is the latest rejected line: the last TableFull line, or the bad first line when
        // nothing falls beyond the table.
        EXPECT_EQ(r.rejected.back(), beyond ? lastBeyond : bad);
    }
}

// However many bad lines a file has, the reader keeps a bounded list.
TEST(SongReader, ListsTheFirstBadLinesAndCountsTheRest) {
    // Each "x" line has no tab, hence no kind, so all of them are MissingField; two more than the
    // list holds leaves two unlisted.
    const int bad = static_cast<int>(LeftOutLines::kListed) + 2;
    std::string text;
    for (int i = 0; i < bad; ++i) text += "x\r\n";
    text += "0001.00\tOFF\t1\t60\r\n";
    const SongReadResult r = ReadSongText(text, ".");
    EXPECT_EQ(r.events.EventCount, 1);
    ASSERT_EQ(r.rejected.listed().size(), LeftOutLines::kListed);
    // The list keeps the first kListed lines, so its last entry is line kListed, which is bad - 2.
    EXPECT_EQ(r.rejected.listed().back().lineNumber, bad - 2);
    const CountedLines unlisted{
        2, {bad - 1, LineFault::MissingField}, {bad, LineFault::MissingField}};
    EXPECT_EQ(r.rejected.unlisted(), unlisted);
    EXPECT_EQ(r.rejected.size(), bad);
    EXPECT_EQ(r.rejected.back(), unlisted.last);
}

// A line longer than any song line is a bad line, however it arrives: the
// reader keeps no more of it than the bound, and the lines after it load.
TEST(SongReader, ALineLongerThanAnySongLineIsLeftOut) {
    // The event ends with a tab, so padding becomes one more field, which an OFF line ignores; a
    // padded line exactly kLongestSongLine long therefore still loads.
    const std::string event = "0000.10\tOFF\t1\t60\t";
    // Builds an event line of the given total length; the length must be at least the event's own
    // size.
    const auto lineOf = [&](size_t length) {
        return event + std::string(length - event.size(), 'x');
    };
    struct Case {
        std::string text;
        std::vector<RejectedLine> rejected;
        int events;
    } cases[] = {
        {lineOf(kLongestSongLine) + "\r\n", {}, 1},
        {lineOf(kLongestSongLine + 1) + "\r\n" + event, {{1, LineFault::TooLong}}, 1},
        {event + "\n" + lineOf(kLongestSongLine + 1), {{2, LineFault::TooLong}}, 1},
        {event + "\r" + lineOf(100000) + "\r\n\r\n" + event, {{2, LineFault::TooLong}}, 2},
    };
    for (const auto& c : cases) {
        const SongReadResult whole = ReadSongText(c.text, ".");
        EXPECT_EQ(whole.rejected.listed(), c.rejected) << c.text.size();
        EXPECT_EQ(whole.events.EventCount, c.events) << c.text.size();
        // Pieces of 1, 7, the bound itself and 64 KiB make the length bound fall both inside a
        // piece and on a piece edge, and every split must match the whole read.
        for (const size_t piece : {size_t{1}, size_t{7}, kLongestSongLine, size_t{65536}}) {
            SongReader reader(".");
            for (size_t at = 0; at < c.text.size(); at += piece) {
                reader.feed(std::string_view(c.text).substr(at, piece));
            }
            reader.finish();
            EXPECT_EQ(reader.result().rejected, whole.rejected) << c.text.size() << " " << piece;
            EXPECT_EQ(reader.result().events.EventCount, c.events) << c.text.size() << " " << piece;
        }
    }
    // Past a full table a long line counts as one more line beyond it.
    std::string full;
    for (int i = 0; i < EventTable::kCapacity; ++i) full += event + "\r\n";
    const SongReadResult r = ReadSongText(full + lineOf(kLongestSongLine + 1), ".");
    EXPECT_TRUE(r.rejected.listed().empty());
    EXPECT_EQ(r.rejected.beyondTable().count, 1);
    // Past a full table the long line is recorded as TableFull rather than TooLong, and it is only
    // counted, not listed.
    EXPECT_EQ(r.rejected.back(), (RejectedLine{EventTable::kCapacity + 1, LineFault::TableFull}));
}

// A reader that waited for a named pipe's writer, or read a device without
// end, would hang the window that asked. Only a regular file is read; a name
// is taken byte for byte, whether or not it is valid UTF-8.
TEST(SongReader, ReadsOnlyARegularFileAndRefusesTheRestAtOnce) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string pipe = folder + "/pipe.ovs", socketPath = folder + "/socket.ovs";
    // A named pipe whose open for reading would block until a writer appears.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy leaves the last byte of sun_path as its zeroed terminator; binding creates the
    // socket file at that path.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Bytes 0xFF and 0xFE are not valid UTF-8, so the name must be passed through unchanged for
    // the read to succeed.
    const std::string bytesName = folder + "/\xff\xfe take.ovs";
    const int fd = ::open(bytesName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // One good line of 18 bytes, so the read below should load exactly one event.
    ASSERT_EQ(::write(fd, "0000.50\tOFF\t1\t60\r\n", 18), 18);
    ::close(fd);

    const struct {
        std::string path;
        bool notRegular;
        // For a directory or a missing path the message is the system's error text; the other
        // three name the file's type.
        std::string failure;
    } refused[] = {
        {pipe, true, "it is a named pipe, not a regular file"},
        {"/dev/null", true, "it is a character device, not a regular file"},
        {socketPath, true, "it is a socket, not a regular file"},
        {folder, false, "Is a directory"},
        {folder + "/missing.ovs", false, "No such file or directory"},
    };
    for (const auto& c : refused) {
        // Run on another thread so that an open which blocks on the pipe fails the test after 20
        // seconds instead of hanging it.
        auto reading = std::async(std::launch::async, [&] { return ReadSongFile(c.path, "."); });
        if (reading.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            ADD_FAILURE() << c.path << " is still being opened";
            // A writer lets a reader that waits for one go on.
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        }
        const Result<SongReadResult> r = reading.get();
        EXPECT_FALSE(r.ok()) << c.path;
        // IsSpecialFile is true only for the pipe, the device and the socket; a directory or a
        // missing path is not special, yet still fails to read.
        EXPECT_EQ(IsSpecialFile(c.path), c.notRegular) << c.path;
        EXPECT_EQ(r.message(), c.failure) << c.path;
    }
    ::close(sock);

    const Result<SongReadResult> r = ReadSongFile(bytesName, ".");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->events.EventCount, 1);
}

}  // namespace
}  // namespace orvane
