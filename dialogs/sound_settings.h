#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/shell.h"

namespace orvane {

struct SoundSettingsProgram {
    std::string program;
    std::vector<std::string> args;
};

// The programs that show the system's sound settings, in the order they are
// tried: the PulseAudio/PipeWire volume controls first, as they work on any
// desktop, then the desktops' own sound pages.
const std::vector<SoundSettingsProgram>& SoundSettingsPrograms();

// Starts the first of those programs that is installed and starts, without
// waiting for it. When none is installed, or none would start, says so
// through `dialogs`. Returns whether one was started.
bool StartSoundSettings(Shell& shell, Dialogs& dialogs);

}  // namespace orvane
