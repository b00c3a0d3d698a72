#pragma once

#include <string>

namespace orvane {

// The folder that holds the program's data files: `data/` beside the program
// in the build tree, `../share/orvane` beside it once installed.
std::string ProgramFolder();

// `name` inside the program folder.
std::string ProgramFile(const std::string& name);

}  // namespace orvane
