#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "composer/patterns.h"

namespace orvane {

// Styles of the user's own: one folder each inside the styles folder, holding
// name.txt (the name the screen shows, on its first line) and the three files
// of a built-in pattern under the names d.txt, a.txt and b.txt, in the same
// format, and optionally the sections intro.txt, fill.txt and ending.txt
// (kSectionFileNames). Unlike the built-in files they are checked line by
// line, so that a slip in a hand-written file is named instead of played as
// silence.

// $XDG_DATA_HOME/orvane/styles, by default ~/.local/share/orvane/styles.
std::string UserStylesFolder();

// Why a style was refused: the file, its line (1 and up; 0 when the whole
// file is at fault) and what is wrong there, in the user's language.
struct StyleFault {
    std::string file;
    int line = 0;
    std::string reason;
};

// The fault as a person reads it: the file, the line and the reason.
std::string DescribeFault(const StyleFault& fault);

// A style file holds a few short lines and notes: a file larger than this is
// no style's, and only this much of it is read. The name is shown in the
// side panel, which holds some 20 characters at the smallest size.
inline constexpr std::size_t kLongestStyleFile = 64 * 1024;
inline constexpr int kLongestStyleName = 40;

// The files of a style, in the order they are read and checked; the
// sections' files (in the order of `Section`) may be left out.
enum class StyleFile { Name, Drums, GroupA, GroupB, Intro, Fill, Ending };
inline constexpr std::array<std::pair<StyleFile, const char*>, 7> kStyleFiles{{
    {StyleFile::Name, "name.txt"},
    {StyleFile::Drums, "d.txt"},
    {StyleFile::GroupA, "a.txt"},
    {StyleFile::GroupB, "b.txt"},
    {StyleFile::Intro, "intro.txt"},
    {StyleFile::Fill, "fill.txt"},
    {StyleFile::Ending, "ending.txt"},
}};

// Checks `text`, the content of the style file `file` of the given kind, and
// takes its lines into `style`; or says why the style is refused. Faults name
// `file`.
std::optional<StyleFault> TakeStyleText(StyleFile kind, const std::string& file,
                                        std::string_view text, StyleLines& style);

struct UserStyles {
    std::vector<StyleLines> styles;   // in the order of their folders' names
    std::vector<StyleFault> refused;  // the first fault of each refused style
};

// Every style in `folder`: its sub-folders in the order of their names,
// hidden ones and plain files left out. A faulty style is refused and the
// others still load. A missing folder, or an empty path, holds none. A style
// file that is not a regular file (a named pipe, a device) is refused without
// being opened.
UserStyles ReadUserStyles(const std::string& folder);

}  // namespace orvane
