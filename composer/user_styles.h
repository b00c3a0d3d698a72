#pragma once

#include <string>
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

struct UserStyles {
    std::vector<StyleLines> styles;   // in the order of their folders' names
    std::vector<StyleFault> refused;  // the first fault of each refused style
};

// Every style in `folder`: its sub-folders in the order of their names,
// hidden ones and plain files left out. A faulty style is refused and the
// others still load. A missing folder, or an empty path, holds none.
UserStyles ReadUserStyles(const std::string& folder);

}  // namespace orvane
