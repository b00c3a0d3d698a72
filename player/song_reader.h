#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/event_table.h"

namespace orvane {

// Why a line of a song file was left out.
enum class LineFault {
    MissingField,  // fewer fields than its kind reads
    NotANumber,    // a time or whole-number field that does not read as one
    OutOfRange,    // a channel outside 0..15, a program, note or velocity outside
                   // 0..127, or a time of 10^8 seconds or more either way (no
                   // recording lasts so long, and the time display cannot show it)
    TableFull,     // the event table already holds its 32769 events
};

struct RejectedLine {
    int lineNumber;  // counting every line of the file from 1, empty ones too
    LineFault fault;
    friend bool operator==(const RejectedLine&, const RejectedLine&) = default;
};

struct SongReadResult {
    // False when the file could not be opened or read; `failure` then says why
    // and the rest of the result is empty.
    bool read = false;
    std::string failure;
    EventTable events;
    std::vector<RejectedLine> rejected;
};

// Turns the lines of a song file into events. Fields are split at TAB; the
// time reads under the given decimal separator (the one the file was written
// with); "ON" and "OFF" are matched case-sensitively and any other kind is
// kept with its time and channel only. Empty lines are skipped; a line of
// spaces is not empty.
class SongReader {
public:
    explicit SongReader(std::string decimalPoint);

    // One line of the file, without its line end.
    void readLine(std::string_view line);
    // The next piece of the file's text, split into lines at LF, CR LF or a
    // lone CR; a line may run on into the next piece.
    void feed(std::string_view text);
    // Reads the last line when the text does not end with a line end.
    void finish();

    SongReadResult& result() { return result_; }

private:
    void reject(LineFault fault);

    std::string decimalPoint_;
    int lineNumber_ = 0;
    std::string partial_;  // the start of a line that runs on into the next piece
    bool afterCr_ = false;
    SongReadResult result_;
};

// A song held as text, as if read from a file.
SongReadResult ReadSongText(std::string_view text, std::string_view decimalPoint);

// The whole of a song file, or why it could not be read. Never writes to it.
SongReadResult ReadSongFile(const std::string& path, std::string_view decimalPoint);

// A time field: blanks around, an optional sign, then digits with at most one
// decimal separator. Anything else gives nothing.
std::optional<double> ParseSongTime(std::string_view text, std::string_view decimalPoint);

}  // namespace orvane
