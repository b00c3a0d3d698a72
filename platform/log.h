#pragma once

#include <string>

namespace orvane {

// Lines for the person who runs the program from a terminal, and for the
// desktop's journal, which keeps what a program writes to standard error.
// Called from the GUI thread only: an audio thread never writes.

// Whether `--verbose` asked for the lines that say what the program opened.
void SetVerbose(bool verbose);
bool Verbose();

// "orvane: TEXT" on standard error: a failure of a device, a server, a file
// or the update check, always, once. Line breaks in TEXT become "; ", so that
// a failure stays one line.
void LogFailure(const std::string& text);
// The same, only with --verbose: what was opened and how it runs.
void LogVerbose(const std::string& text);

}  // namespace orvane
