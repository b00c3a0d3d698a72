/*
 * Reads song text into an EventTable line by line, recording each line it leaves out with its
 * number and fault. SongReader takes the text in pieces through feed, joining a line split across
 * pieces in partial_, and finish reads a last line that has no line end. Each whole line is parsed
 * by parseEvent and appended unless the table is full. LeftOutLines keeps the first rejected lines
 * in full and only counts the rest, and ReadSongFile opens only a regular file and feeds it in 64
 * KiB reads.
 */
#include "song/song_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/number_text.h"

namespace orvane {
namespace {

// Times must lie strictly between -10^8 and 10^8 seconds.
constexpr float kLongestTime = 1e8f;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The first six fields of a line (as many as any kind reads) and how many
// fields it has in all.
struct Fields {
    std::array<std::string_view, 6> text;
    size_t count = 0;
};

Fields splitAtTabs(std::string_view line) {
    Fields f;
    for (;;) {
        const size_t tab = line.find('\t');
        // Fields past the sixth are counted but not stored: "1.00\tOFF\t0\t60\tx\ty\tz" has count
        // 7.
        if (f.count < f.text.size()) f.text[f.count] = line.substr(0, tab);
        ++f.count;
        if (tab == std::string_view::npos) return f;
        line.remove_prefix(tab + 1);
    }
}

// Time, kind and channel, then for "ON" program, note and velocity, for
// "OFF" the note.
size_t fieldsRead(std::string_view kind) {
    if (kind == "ON") return 6;
    if (kind == "OFF") return 4;
    // Any other kind needs only time, kind and channel; extra fields are allowed, as the count is
    // only a minimum.
    return 3;
}

// A whole-number field within [low, high]; the fault when it is not.
std::optional<LineFault> readWhole(std::string_view text, int low, int high, int& value) {
    const auto number = ParseWholeNumber(text);
    if (!number) return LineFault::NotANumber;
    if (*number < low || *number > high) return LineFault::OutOfRange;
    // value is left as it was on a fault.
    value = *number;
    return std::nullopt;
}

struct Event {
    float time = 0;
    std::string_view kind;
    int channel = 0, program = 0, note = 0, velocity = 0;
};

// The fields of one event line, or why it cannot be loaded.
std::optional<LineFault> parseEvent(std::string_view line, std::string_view decimalPoint,
                                    Event& e) {
    const Fields f = splitAtTabs(line);
    // Faults are checked in this order: a missing field, the time, the channel, the kind's fields,
    // then the time's range; the first one found is reported.
    if (f.count < 2 || f.count < fieldsRead(f.text[1])) return LineFault::MissingField;
    e.kind = f.text[1];
    const auto time = ParseSongTime(f.text[0], decimalPoint);
    if (!time) return LineFault::NotANumber;
    std::optional<LineFault> fault = readWhole(f.text[2], 0, 15, e.channel);
    if (!fault && e.kind == "ON") {
        fault = readWhole(f.text[3], 0, 127, e.program);
        if (!fault) fault = readWhole(f.text[4], 0, 127, e.note);
        if (!fault) fault = readWhole(f.text[5], 0, 127, e.velocity);
    } else if (!fault && e.kind == "OFF") {
        fault = readWhole(f.text[3], 0, 127, e.note);
    }
    e.time = static_cast<float>(*time);
    // Checked in single precision: 99999999.99 rounds up to 10^8.
    if (!fault && std::fabs(e.time) >= kLongestTime) fault = LineFault::OutOfRange;
    return fault;
}

}  // namespace

std::optional<double> ParseSongTime(std::string_view text, std::string_view decimalPoint) {
    text = trimmed(text);
    std::string number;
    // A leading '+' is dropped, since std::from_chars accepts none.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        if (text.front() == '-') number += '-';
        text.remove_prefix(1);
    }
    std::string_view whole = text, fraction;
    // Split at the first separator; with an empty separator the whole text must be digits.
    if (const size_t point =
            decimalPoint.empty() ? std::string_view::npos : text.find(decimalPoint);
        point != std::string_view::npos) {
        whole = text.substr(0, point);
        fraction = text.substr(point + decimalPoint.size());
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!allDigits(whole) || !allDigits(fraction)) return std::nullopt;
    // Rebuilt with '.' for from_chars, whatever the user's separator: with ",", "12,5" becomes
    // "12.5", ",5" "0.5" and "12," "12.0"; "," alone and "-" are refused.
    number.append(whole.empty() ? "0" : whole);
    number += '.';
    number.append(fraction.empty() ? "0" : fraction);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void CountedLines::add(const RejectedLine& line) {
    // Only the first and last line and the count are kept.
    if (count == 0) first = line;
    last = line;
    ++count;
}

void LeftOutLines::add(const RejectedLine& line) {
    // Table-full lines are kept apart in beyondTable_; the others fill listed_ up to kListed and
    // are only counted after that.
    if (line.fault == LineFault::TableFull) {
        beyondTable_.add(line);
    } else if (listed_.size() < kListed) {
        listed_.push_back(line);
    } else {
        unlisted_.add(line);
    }
}

std::int64_t LeftOutLines::size() const {
    return static_cast<std::int64_t>(listed_.size()) + unlisted_.count + beyondTable_.count;
}

RejectedLine LeftOutLines::front() const {
    assert(!empty());
    // unlisted_ fills only once listed_ is full, so with listed_ empty only beyondTable_ can hold
    // lines.
    return !listed_.empty() ? listed_.front() : beyondTable_.first;
}

RejectedLine LeftOutLines::back() const {
    assert(!empty());
    // Once the table is full every later rejection is TableFull, so beyondTable_ holds the latest
    // lines, then unlisted_, then listed_.
    if (beyondTable_.count > 0) return beyondTable_.last;
    return unlisted_.count > 0 ? unlisted_.last : listed_.back();
}

SongReader::SongReader(std::string decimalPoint) : decimalPoint_(std::move(decimalPoint)) {}

void SongReader::reject(LineFault fault) {
    result_.rejected.add({lineNumber_, fault});
}

void SongReader::leaveOutLongLine() {
    // The line is never read, so it is counted here; a long line after the table fills is reported
    // as TableFull, like any later line.
    ++lineNumber_;
    reject(result_.events.full() ? LineFault::TableFull : LineFault::TooLong);
}

void SongReader::readLine(std::string_view line) {
    // Measured before the byte order mark is removed.
    if (line.size() > kLongestSongLine) return leaveOutLongLine();
    ++lineNumber_;
    // Some editors put a byte order mark before the first line.
    if (lineNumber_ == 1 && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    // An empty line is counted but neither stored nor rejected.
    if (line.empty()) return;
    // Checked before parsing, so every line after the table fills is TableFull whatever its
    // contents.
    if (result_.events.full()) return reject(LineFault::TableFull);

    Event e;
    if (const auto fault = parseEvent(line, decimalPoint_, e)) return reject(*fault);
    result_.events.append(e.time, std::string(e.kind), e.channel, e.program, e.note, e.velocity);
}

// The line that `tail` ends: `tail` alone, or the start held from earlier
// pieces followed by `tail`.
void SongReader::endLine(std::string_view tail) {
    // tooLong_ marks a start that feed already dropped for being over the limit.
    const bool tooLong = tooLong_ || partial_.size() + tail.size() > kLongestSongLine;
    tooLong_ = false;
    if (tooLong) {
        partial_.clear();
        return leaveOutLongLine();
    }
    // Read in place when no earlier piece is held, without copying.
    if (partial_.empty()) return readLine(tail);
    partial_.append(tail);
    readLine(partial_);
    partial_.clear();
}

void SongReader::feed(std::string_view text) {
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        // A LF right after a CR, in this piece or as the first byte of the next, is taken as the
        // end of that CR LF rather than a line of its own, unless lineRunsOn() holds; "a\r\rb"
        // still gives an empty line between.
        const bool endOfCrLf = c == '\n' && i == begin && afterCr_ && !lineRunsOn();
        afterCr_ = c == '\r';
        if (!endOfCrLf) endLine(text.substr(begin, i - begin));
        begin = i + 1;
    }
    if (begin == text.size()) return;
    const std::string_view rest = text.substr(begin);
    // A piece that ends on text, not on a line end, leaves no CR pending.
    afterCr_ = false;
    // Over the limit the held start is dropped and only tooLong_ kept, so the memory held for one
    // line stays within kLongestSongLine.
    if (tooLong_ || partial_.size() + rest.size() > kLongestSongLine) {
        tooLong_ = true;
        partial_.clear();
    } else {
        partial_.append(rest);
    }
}

void SongReader::finish() {
    // The last line, with no line end, is read or rejected here; the state is reset afterwards.
    if (tooLong_) {
        leaveOutLongLine();
    } else if (!partial_.empty()) {
        readLine(partial_);
    }
    partial_.clear();
    tooLong_ = false;
    afterCr_ = false;
}

SongReadResult ReadSongText(std::string_view text, std::string_view decimalPoint) {
    SongReader reader{std::string(decimalPoint)};
    reader.feed(text);
    reader.finish();
    return std::move(reader.result());
}

namespace {

Status failedRead(std::string why) {
    return Status::Failed(std::move(why));
}

// Why a file of this type is not read as a song; nothing for a regular file.
std::optional<Status> refusedType(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    // A folder gets the system's own text for EISDIR; other types an English description.
    if (S_ISDIR(mode)) return failedRead(std::strerror(EISDIR));
    const char* what = S_ISFIFO(mode)   ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of an unknown type";
    return failedRead(std::string("it is ") + what + ", not a regular file");
}

// The open file, or why there is none. Anything but a regular file is
// refused before it is opened (opening a device may act on it), and again
// once open, in case the name changed in between; O_NONBLOCK keeps the open
// of a named pipe from waiting for a writer all the same.
int openRegularFile(const std::string& path, std::optional<Status>& refused) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        refused = failedRead(std::strerror(errno));
        return -1;
    }
    if ((refused = refusedType(st.st_mode))) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refused = failedRead(std::strerror(errno));
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        refused = failedRead(std::strerror(errno));
    } else {
        refused = refusedType(st.st_mode);
    }
    if (refused) {
        ::close(fd);
        return -1;
    }
    // Back to blocking for the reads, now that the file is known to be regular.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat st {};
    // False when the name cannot be stat'ed: a missing file is not special.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

Result<SongReadResult> ReadSongFile(const std::string& path, std::string_view decimalPoint) {
    std::optional<Status> refused;
    const int fd = openRegularFile(path, refused);
    if (fd < 0) return std::move(*refused);
    SongReader reader{std::string(decimalPoint)};
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may change it.
            const int error = errno;
            ::close(fd);
            return failedRead(std::strerror(error));
        }
        if (n == 0) break;
        // A line split between two reads is joined by the reader.
        reader.feed({buffer.data(), static_cast<size_t>(n)});
    }
    ::close(fd);
    reader.finish();
    return std::move(reader.result());
}

}  // namespace orvane
