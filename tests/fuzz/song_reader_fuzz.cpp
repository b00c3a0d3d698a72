// Arbitrary bytes as a song file. The first byte chooses the decimal
// separator and the length of the pieces in which the rest is fed a second
// time: the reader must load the same song from the pieces as from the whole
// text, keep every promise of its result, and the summary and the MIDI export
// must take whatever it loads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "song/smf_export.h"
#include "song/song_reader.h"
#include "song/song_summary.h"

namespace {

using namespace orvane;

// Aborting makes the fuzzer keep the input as a crash, once the broken promise has been written to
// stderr.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Two reads match when their rejected lines compare equal and every column of every counted event
// is equal; slots beyond EventCount are not compared.
bool sameSong(const SongReadResult& a, const SongReadResult& b) {
    const EventTable& x = a.events;
    const EventTable& y = b.events;
    if (x.EventCount != y.EventCount || a.rejected != b.rejected) return false;
    for (size_t i = 0; i < static_cast<size_t>(x.EventCount); ++i) {
        if (x.EventTime[i] != y.EventTime[i] || x.EventKind[i] != y.EventKind[i] ||
            x.EventChannel[i] != y.EventChannel[i] || x.EventProgram[i] != y.EventProgram[i] ||
            x.EventNote[i] != y.EventNote[i] || x.EventVelocity[i] != y.EventVelocity[i]) {
            return false;
        }
    }
    return true;
}

// Inclusive at both ends: inRange(127, 127) holds, while inRange(128, 127) and negatives fail.
bool inRange(int value, int high) {
    return value >= 0 && value <= high;
}

void checkPromises(const SongReadResult& r) {
    const EventTable& e = r.events;
    require(e.EventCount >= 0 && e.EventCount <= EventTable::kCapacity, "event count");
    for (size_t i = 0; i < static_cast<size_t>(e.EventCount); ++i) {
        require(std::isfinite(e.EventTime[i]) && std::fabs(e.EventTime[i]) < 1e8f, "time");
        require(inRange(e.EventChannel[i], 15), "channel");
        // Program and velocity are checked only on ON events and the note on ON and OFF; other
        // kinds need only a valid channel.
        if (e.EventKind[i] == "ON") {
            require(inRange(e.EventProgram[i], 127) && inRange(e.EventNote[i], 127) &&
                        inRange(e.EventVelocity[i], 127),
                    "ON values");
        } else if (e.EventKind[i] == "OFF") {
            require(inRange(e.EventNote[i], 127), "OFF note");
        }
    }
    const std::vector<RejectedLine>& listed = r.rejected.listed();
    for (size_t i = 0; i < listed.size(); ++i) {
        require(listed[i].lineNumber >= 1, "line numbers count from 1");
        // Strictly rising numbers give both file order and no line listed twice.
        require(i == 0 || listed[i].lineNumber > listed[i - 1].lineNumber,
                "left-out lines in file order, each once");
    }
    const CountedLines& beyond = r.rejected.beyondTable();
    // Lines may count as beyond the table only once it holds kCapacity events, and the first of
    // them must come after the last listed fault.
    require(beyond.count == 0 ||
                (e.EventCount == EventTable::kCapacity &&
                 (listed.empty() || beyond.first.lineNumber > listed.back().lineNumber)),
            "lines beyond the table come after a full table and after the faults");
}

// The chunks of a Standard MIDI File must add up to its length.
void checkSmf(const std::string& smf) {
    // The 14 bytes are the "MThd" tag, a 4-byte length and 6 bytes of header data; the first track
    // chunk starts right after.
    require(smf.size() >= 14 && smf.compare(0, 4, "MThd") == 0, "MIDI header");
    size_t at = 14;
    while (at < smf.size()) {
        require(at + 8 <= smf.size() && smf.compare(at, 4, "MTrk") == 0, "MIDI track header");
        const auto byte = [&](size_t k) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(smf[at + 4 + k]));
        };
        // The length is big-endian, so bytes 00 00 01 02 give 258 and the next chunk starts 266
        // bytes on.
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        at += 8 + length;
    }
    // A track length that runs past the end leaves at above the size and fails here.
    require(at == smf.size(), "MIDI track lengths");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bit 0 picks "," or "." and the other seven bits give the piece length, 1 to 128: control 5
    // means "," with pieces of 3 bytes.
    const unsigned control = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string decimalPoint = (control & 1) ? "," : ".";

    const SongReadResult whole = ReadSongText(text, decimalPoint);
    checkPromises(whole);

    SongReader reader(decimalPoint);
    const size_t piece = 1 + (control >> 1);
    // The last piece may be shorter than the rest; finish() ends the read before its result is
    // compared with the whole-text read.
    for (size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    reader.finish();
    require(sameSong(whole, reader.result()), "pieces read as the whole text");

    const SongSummary summary = SummarizeSong(whole.events);
    // Every event must count as exactly one of ON, OFF or other.
    require(summary.onEvents + summary.offEvents + summary.otherEvents == summary.events,
            "summary counts");
    // The export must keep its chunk layout for any table the reader loads.
    checkSmf(SongToSmf(whole.events, "fuzz"));
    return 0;
}
