#pragma once

#include <string>

// Made by CMake from the project's version (debian/changelog).
#include "platform/version_number.h"

namespace orvane {

inline constexpr int kVersionMajor = ORVANE_VERSION_MAJOR;
inline constexpr int kVersionMinor = ORVANE_VERSION_MINOR;
inline constexpr int kVersionRevision = ORVANE_VERSION_REVISION;

// Minor and Revision stand side by side with no separator: "... Build 0.33".
inline std::string VersionLabel() {
    return "Orvane Beta Version Build " + std::to_string(kVersionMajor) + "." +
           std::to_string(kVersionMinor) + std::to_string(kVersionRevision);
}

}  // namespace orvane
