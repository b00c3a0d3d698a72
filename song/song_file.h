#pragma once

#include <span>
#include <string>

namespace orvane {

// Writes the song lines to `path`, each followed by CR LF, replacing a file of
// that name. The lines go to a temporary file beside it that takes the name
// only once it is complete, so a failed write leaves an existing file as it
// was. Returns the reason of a failure, or an empty text.
std::string WriteSongFile(const std::string& path, std::span<const std::string> lines);

}  // namespace orvane
