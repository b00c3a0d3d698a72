#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/settings_store.h"

namespace orvane {

// The exit codes of orvane-song.
inline constexpr int kExitDone = 0;
inline constexpr int kExitLinesLeftOut = 1;  // done, but lines of the song were left out
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreadable = 3;  // the song file cannot be read
inline constexpr int kExitNoEvents = 4;    // nothing in the song sends a message
inline constexpr int kExitUnwritable = 5;  // the output cannot be written
inline constexpr int kExitNoSoundFont = 6;

struct SongToolContext {
    std::ostream& out;
    std::ostream& err;
    // Where the SoundFont setting comes from, as for the program.
    const SettingsStore& settings;
    const Clock& clock;
    // Whether stderr is a terminal, where a long render shows its progress.
    bool progressLine = false;
};

// orvane-song with its arguments (without the program name): returns its
// exit code.
int RunSongTool(const std::vector<std::string>& args, const SongToolContext& context);

}  // namespace orvane
