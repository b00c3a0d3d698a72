/*
 * Keeps the notes sent while recording as song lines, each stamped with ElapsedSeconds in the
 * take's own decimal point. Lines sit in a vector sized once and are overwritten from slot 0 after
 * Empty.
 */
#include "composer/take.h"

#include "platform/number_text.h"
#include "song/song_file.h"

namespace orvane {

// The vector is sized once here and never grows; append writes by index, and accepting() keeps
// TakeLineCount at or below kCapacity.
Take::Take(std::string decimalPoint)
    : TakeLines(static_cast<size_t>(kCapacity) + 1), decimalPoint_(std::move(decimalPoint)) {}

void Take::AppendOn(int channel, int program, int note, int velocity) {
    if (!accepting()) return;
    append(SongOnLine(FormatTimeText(ElapsedSeconds, decimalPoint_), channel, program, note,
                      velocity));
}

void Take::AppendOff(int channel, int note) {
    if (!accepting()) return;
    append(SongOffLine(FormatTimeText(ElapsedSeconds, decimalPoint_), channel, note));
}

void Take::append(std::string line) {
    TakeLines[static_cast<size_t>(TakeLineCount)] = std::move(line);
    ++TakeLineCount;
}

// Unlike AppendOn and AppendOff this ignores Recording, and lines past kCapacity are dropped, not
// an error.
void Take::Restore(const std::vector<std::string>& lines) {
    TakeLineCount = 0;
    for (const std::string& line : lines) {
        if (TakeLineCount == kCapacity) break;
        append(line);
    }
}

// Copies only the first TakeLineCount slots; strings left in later slots from before an Empty are
// not part of the take.
std::vector<std::string> Take::lines() const {
    return {TakeLines.begin(), TakeLines.begin() + TakeLineCount};
}

}  // namespace orvane
