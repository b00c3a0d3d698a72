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
    writeLine(text);
}

void LogVerbose(const std::string& text) {
    if (verbose) writeLine(text);
}

}  // namespace orvane
