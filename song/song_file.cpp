/*
 * Builds the tab-separated lines of the song file, finds which decimal separator a line's time
 * uses, and writes lines out through a ReplacingFile.
 */
#include "song/song_file.h"

#include "song/replacing_file.h"

namespace orvane {

std::string SongOnLine(const std::string& time, int channel, int program, int note, int velocity) {
    return time + "\tON\t" + std::to_string(channel) + '\t' + std::to_string(program) + '\t' +
           std::to_string(note) + '\t' + std::to_string(velocity);
}

std::string SongOffLine(const std::string& time, int channel, int note) {
    return time + "\tOFF\t" + std::to_string(channel) + '\t' + std::to_string(note);
}

std::string DecimalPointOf(std::string_view line) {
    const std::string_view time = line.substr(0, line.find('\t'));
    std::size_t digits = 0;
    while (digits < time.size() && time[digits] >= '0' && time[digits] <= '9') ++digits;
    // Needs four or more leading digits, then a separator of one byte or more and two final bytes;
    // the separator is what lies between: "0012.35" gives ".", "12.35" nothing.
    if (digits < 4 || time.size() < digits + 3) return {};
    return std::string(time.substr(digits, time.size() - digits - 2));
}

Status WriteSongFile(const std::string& path, std::span<const std::string> lines) {
    ReplacingFile file(path);
    for (const std::string& line : lines) {
        // A failed write is remembered by the file and makes the commit fail.
        file.write(line);
        file.write("\r\n");
    }
    return file.commit();
}

}  // namespace orvane
