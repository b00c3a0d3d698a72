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
