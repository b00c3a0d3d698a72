#pragma once

#include <string>
#include <vector>

namespace orvane {

// A SoundFont file found where the system keeps them.
struct InstalledSoundFont {
    std::string name;  // as a list shows it
    std::string path;  // the file itself, links followed
};

// The folders where Debian's packages install SoundFonts, under `root` (the
// system's own when empty): ".sf3" files have a folder of their own there.
std::vector<std::string> SystemSoundFontFolders(const std::string& root = "");

// The SoundFonts (".sf2" and ".sf3", in any case) in `folders`, by name: the
// file's name without its suffix, followed by its folder where two names are
// the same. A file reached by several links is listed once, under its own
// name; folders that do not exist and links that lead nowhere are passed
// over. Nothing is opened: whether a file really is a SoundFont shows when
// it is loaded.
std::vector<InstalledSoundFont> ListSoundFonts(const std::vector<std::string>& folders);

// How a list names the SoundFont at `path`: by the file a link leads to
// ("default-GM.sf2" is "FluidR3_GM" where it leads there).
std::string SoundFontName(const std::string& path);

}  // namespace orvane
