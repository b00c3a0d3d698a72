#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace orvane::test {

// A small General MIDI SoundFont beside the default (FluidR3): Debian's
// timgm6mb-soundfont, which scripts/setup.sh installs for the tests. It loads
// in a few milliseconds and sounds unlike the default.
inline constexpr const char* kSmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Adds a failure unless the small SoundFont is installed.
inline ::testing::AssertionResult SmallSoundFontInstalled() {
    std::error_code ec;
    if (std::filesystem::is_regular_file(kSmallSoundFont, ec)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << kSmallSoundFont << " is missing: scripts/setup.sh test installs it";
}

}  // namespace orvane::test
