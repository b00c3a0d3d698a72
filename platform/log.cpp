/*
 * Writes lines prefixed "orvane: " to standard error and flushes each one at once. SetVerbose sets
 * a file-local flag that gates LogVerbose, while LogFailure always writes.
 */
#include "platform/log.h"

#include <cstdio>

namespace orvane {
namespace {

bool verbose = false;

void writeLine(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

void SetVerbose(bool on) {
    verbose = on;
}

bool Verbose() {
    return verbose;
}

void LogFailure(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR followed by LF is skipped so that the LF alone gives the separator: "a\r\nb"
        // becomes "a; b", not "a; ; b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') {
            line += "; ";
        } else {
            line += text[i];
        }
    }
    writeLine(line);
}

void LogVerbose(const std::string& text) {
    if (verbose) writeLine(text);
}

}  // namespace orvane
