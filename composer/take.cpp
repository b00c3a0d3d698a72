#include "composer/take.h"

#include "platform/number_text.h"

namespace orvane {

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

void Take::Restore(const std::vector<std::string>& lines) {
    TakeLineCount = 0;
    for (const std::string& line : lines) {
        if (TakeLineCount == kCapacity) break;
        append(line);
    }
}

std::vector<std::string> Take::lines() const {
    return {TakeLines.begin(), TakeLines.begin() + TakeLineCount};
}

std::string SongOnLine(const std::string& time, int channel, int program, int note, int velocity) {
    return time + "\tON\t" + std::to_string(channel) + '\t' + std::to_string(program) + '\t' +
           std::to_string(note) + '\t' + std::to_string(velocity);
}

std::string SongOffLine(const std::string& time, int channel, int note) {
    return time + "\tOFF\t" + std::to_string(channel) + '\t' + std::to_string(note);
}

}  // namespace orvane
