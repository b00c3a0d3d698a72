#pragma once

#include <string>

namespace orvane {

inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionRevision = 3;

// Minor and Revision stand side by side with no separator: "... Build 0.33".
inline std::string VersionLabel() {
    return "Orvane Beta Version Build " + std::to_string(kVersionMajor) + "." +
           std::to_string(kVersionMinor) + std::to_string(kVersionRevision);
}

}  // namespace orvane
