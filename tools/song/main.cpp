// orvane-song: looks into a song file, exports it as a Standard MIDI File or
// renders it to a WAV file. Its command line is in orvane_songtool, the work
// in the song library (song/).
#include <unistd.h>

#include <iostream>

#include "platform/clock.h"
#include "settings/ini_settings_store.h"
#include "tools/song/song_tool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orvane::IniSettingsStore settings;
    const orvane::SteadyClock clock;
    const orvane::SongToolContext context{std::cout, std::cerr, settings, clock,
                                          isatty(STDERR_FILENO) == 1};
    return orvane::RunSongTool(args, context);
}
