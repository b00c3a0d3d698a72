#pragma once

#include <string>
#include <vector>

namespace orvane {

inline constexpr int kProgramCount = 128;
inline constexpr const char* kInstrumentNameFile = "ovd001.dat";

// The melody instruments' names, one per MIDI program, as the option dialog lists them.
struct InstrumentNames {
    // Always kProgramCount entries; a program the file does not name is
    // listed by its number ("Program 37").
    std::vector<std::string> names;
    bool fileRead = false;  // the file could be opened
    int namesRead = 0;      // how many entries came from the file
};

// Reads the first kProgramCount lines of a UTF-8 text file, one name per line
// (line n names program n); further lines are ignored.
InstrumentNames ReadInstrumentNames(const std::string& path);

// What to tell the user when the file is missing or too short; empty when
// the file named every program.
std::string InstrumentNamesProblem(const InstrumentNames& read, const std::string& path);

}  // namespace orvane
