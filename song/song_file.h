#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvane {

// The .ovs song file as written: the Composer's take, the benchmarks' songs.
// song_reader.h reads it back.

// One song line: time, "ON", channel, program, note, velocity (TAB separated).
std::string SongOnLine(const std::string& time, int channel, int program, int note, int velocity);
// One song line: time, "OFF", channel, note.
std::string SongOffLine(const std::string& time, int channel, int note);

// The decimal separator that the time at the start of `line` was written
// with, as FormatTimeText writes times ("0012.35", "0012,35"; any separator of
// the user's number settings, several bytes long too), or empty when the line
// starts with no such time.
std::string DecimalPointOf(std::string_view line);

// Writes the song lines to `path`, each followed by CR LF, replacing a file of
// that name. The lines go to a temporary file beside it that takes the name
// only once it is complete, so a failed write leaves an existing file as it
// was.
Status WriteSongFile(const std::string& path, std::span<const std::string> lines);

}  // namespace orvane
