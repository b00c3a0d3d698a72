/*
 * Checks the song text reader, which turns tab-separated lines of time, kind and numbers into rows
 * of an event table and lists each line it leaves out with its line number and fault. Whole texts
 * go through ReadSongText, and the same texts are also fed one byte at a time to a SongReader and
 * then finished. Both ways must give the same table and the same rejected list. ParseSongTime is
 * also checked on its own against the decimal separator it is handed.
 */
#include "player/song_reader.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvane {

// gtest finds this printer beside RejectedLine, so a failed comparison of rejected lists shows
// line numbers and faults (as integers) instead of raw bytes.
void PrintTo(const RejectedLine& r, std::ostream* os) {
    *os << "line " << r.lineNumber << " fault " << static_cast<int>(r.fault);
}

namespace {

// Every case sits between two good lines and after an empty one, so the bad
// line is line 3 and the lines around it must still load.
TEST(SongReader, LeavesOutBadLinesAndLoadsTheRest) {
    // From these cases, ON needs six fields (time, kind, channel, program, note, velocity), OFF
    // needs four (time, kind, channel, note) and cue needs three. Channels run 0 to 15, the other
    // numbers 0 to 127, and extra fields are allowed.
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
    // Each run reads four lines: good OFF note 60, empty, the case line, good OFF note 61.
    for (const auto& c : cases) {
        const std::string text =
            std::string("0000.10\tOFF\t1\t60\r\n\r\n") + c.line + "\r\n0000.20\tOFF\t1\t61\r\n";
        // "." is the decimal separator for the times here.
        const SongReadResult r = ReadSongText(text, ".");
        ASSERT_TRUE(r.read);
        // With a fault only the two good lines load, so the note-61 line is row 1; without one it
        // is row 2. Either way the line after the case must still load.
        const int loaded = c.fault ? 2 : 3;
        EXPECT_EQ(r.events.EventCount, loaded) << c.line;
        EXPECT_EQ(r.events.EventNote[static_cast<size_t>(loaded) - 1], 61) << c.line;
        if (c.fault) {
            EXPECT_EQ(r.rejected, (std::vector<RejectedLine>{{3, *c.fault}})) << c.line;
        } else {
            EXPECT_TRUE(r.rejected.empty()) << c.line;
        }
    }
}

// Rows keep file order and are not sorted by time: 2.5, 1.25 and 0.75 stay rows 0, 1 and 2.
TEST(SongReader, KeepsEachKindsFieldsAndTheFileOrder) {
    const SongReadResult r = ReadSongText(
        "0002.50\tON\t9\t1\t42\t100\r\n0001.25\tOFF\t9\t42\r\n0000.75\ton\t4\t5\t6\t7\r\n", ".");
    // ASSERT, not EXPECT, so the indexing below never reads past the loaded rows.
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
        EXPECT_EQ(whole.rejected, (std::vector<RejectedLine>{{c.badLine, LineFault::NotANumber}}))
            << c.text;
        // A file arrives in pieces; a CR LF may be cut in two.
        SongReader pieces(".");
        // One byte per feed splits every CR LF. The counts still have to match the whole read, so
        // a CR at a piece's end cannot count as an extra line before the next byte is seen.
        for (char ch : c.text) pieces.feed(std::string_view(&ch, 1));
        // finish is needed for texts whose last line has no line end, such as the second, fourth
        // and sixth cases.
        pieces.finish();
        EXPECT_EQ(pieces.result().events.EventCount, c.events) << c.text;
        EXPECT_EQ(pieces.result().rejected, whole.rejected) << c.text;
    }
}

// From these cases, spaces around the time are allowed but spaces inside it are not. A sign is
// accepted, while a hex form, a second separator, or a lone or missing number is rejected. The
// separator is matched as a whole string, so it may be several bytes long.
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
    EXPECT_EQ(r.rejected, (std::vector<RejectedLine>{{2, LineFault::NotANumber}}));
}

TEST(SongReader, TheTableHoldsTheFirst32769Events) {
    for (const int beyond : {0, 2}) {
        std::string text = "bad\tOFF\t1\t60\r\n";
        for (int i = 0; i < EventTable::kCapacity + beyond; ++i) {
            text += "0001.00\tOFF\t" + std::to_string(i % 16) + '\t' + std::to_string(i % 128) +
                    "\r\n\r\n";
        }
        const SongReadResult r = ReadSongText(text, ".");
        // The bad first line takes no row, so the table still fills to exactly kCapacity.
        ASSERT_EQ(r.events.EventCount, EventTable::kCapacity);
        const auto last = static_cast<size_t>(EventTable::kCapacity - 1);
        // The last row holds the last event that fitted, which shows the lines past capacity did
        // not overwrite the rows kept.
        EXPECT_EQ(r.events.EventNote[last], (EventTable::kCapacity - 1) % 128);
        std::vector<RejectedLine> rejected{{1, LineFault::NotANumber}};
        for (int i = 0; i < beyond; ++i) {
            // Event lines every other line, after the bad first one.
            rejected.push_back({2 + 2 * (EventTable::kCapacity + i), LineFault::TableFull});
        }
        EXPECT_EQ(r.rejected, rejected) << beyond;
    }
}

}  // namespace
}  // namespace orvane
