#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "song/event_table.h"

namespace orvane {

// Why a line of a song file was left out.
enum class LineFault {
    MissingField,  // fewer fields than its kind reads
    NotANumber,    // a time or whole-number field that does not read as one
    OutOfRange,    // a channel outside 0..15, a program, note or velocity outside
                   // 0..127, or a time of 10^8 seconds or more either way (no
                   // recording lasts so long, and the time display cannot show it)
    TableFull,     // the event table already holds its 32769 events
    TooLong,       // longer than kLongestSongLine: no song line is anywhere near
};

// A song line is at most about 40 bytes; a line longer than this is no song
// line, and a reader holds no more of a line than this.
inline constexpr std::size_t kLongestSongLine = 4096;

struct RejectedLine {
    std::int64_t lineNumber = 0;  // counting every line of the file from 1, empty ones too
    LineFault fault = LineFault::MissingField;
    friend bool operator==(const RejectedLine&, const RejectedLine&) = default;
};

// Lines left out that are counted but not kept one by one.
struct CountedLines {
    std::int64_t count = 0;
    RejectedLine first, last;
    void add(const RejectedLine& line);
    friend bool operator==(const CountedLines&, const CountedLines&) = default;
};

// The lines a read left out, in file order. The first kListed lines with a
// fault of their own are kept one by one; further ones, and every line after
// the table was full, are only counted: a file of any length leaves a list of
// bounded size.
class LeftOutLines {
  public:
    static constexpr std::size_t kListed = 32769;

    void add(const RejectedLine& line);

    bool empty() const { return size() == 0; }
    std::int64_t size() const;
    // The first and the last line left out; the list must not be empty.
    RejectedLine front() const;
    RejectedLine back() const;

    const std::vector<RejectedLine>& listed() const { return listed_; }
    // Lines with a fault of their own beyond the listed ones.
    const CountedLines& unlisted() const { return unlisted_; }
    // Lines that came when the table was already full.
    const CountedLines& beyondTable() const { return beyondTable_; }

    friend bool operator==(const LeftOutLines&, const LeftOutLines&) = default;

  private:
    std::vector<RejectedLine> listed_;
    CountedLines unlisted_;
    CountedLines beyondTable_;
};

struct SongReadResult {
    EventTable events;
    LeftOutLines rejected;
};

// Turns the lines of a song file into events. Fields are split at TAB; the
// time reads under the given decimal separator (the one the file was written
// with); "ON" and "OFF" are matched case-sensitively and any other kind is
// kept with its time and channel only. Empty lines are skipped; a line of
// spaces is not empty.
class SongReader {
  public:
    explicit SongReader(std::string decimalPoint);

    // One line of the file, without its line end. A line longer than
    // kLongestSongLine is left out.
    void readLine(std::string_view line);
    // The next piece of the file's text, split into lines at LF, CR LF or a
    // lone CR; a line may run on into the next piece.
    void feed(std::string_view text);
    // Reads the last line when the text does not end with a line end.
    void finish();

    SongReadResult& result() { return result_; }

  private:
    void reject(LineFault fault);
    void endLine(std::string_view tail);
    void leaveOutLongLine();
    bool lineRunsOn() const { return !partial_.empty() || tooLong_; }

    std::string decimalPoint_;
    std::int64_t lineNumber_ = 0;
    // The start of a line that runs on into the next piece, never longer
    // than kLongestSongLine: past that, only the line's end is looked for.
    std::string partial_;
    bool tooLong_ = false;
    bool afterCr_ = false;
    SongReadResult result_;
};

// A song held as text, as if read from a file.
SongReadResult ReadSongText(std::string_view text, std::string_view decimalPoint);

// The whole of a song file, or why it could not be read. Never writes to it,
// and never waits: only a regular file is read. `path` is taken byte for byte,
// as the system names the file.
Result<SongReadResult> ReadSongFile(const std::string& path, std::string_view decimalPoint);
// Whether `path` names something that is neither a regular file nor a
// folder (a named pipe, a device, a socket): what ReadSongFile refuses unread.
bool IsSpecialFile(const std::string& path);

// A time field: blanks around, an optional sign, then digits with at most one
// decimal separator. Anything else gives nothing.
std::optional<double> ParseSongTime(std::string_view text, std::string_view decimalPoint);

}  // namespace orvane
