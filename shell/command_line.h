#pragma once

#include <QString>
#include <string>
#include <vector>

namespace orvane {

// What the program's command line asks for.
struct StartRequest {
    enum class Action {
        Menu,          // no song: the main menu
        Song,          // the Player with `songPath` loaded
        PrintHelp,     // print `text` and end
        PrintVersion,  // print `text` and end
        Wrong,         // print `text` to stderr and end with kWrongCommandLine
    };
    static constexpr int kWrongCommandLine = 2;

    Action action = Action::Menu;
    // Absolute, as the Open dialog gives it, and byte for byte as given: a
    // file's name need not be valid UTF-8.
    std::string songPath;
    QString text;  // in the user's language
    // --verbose: lines on standard error saying what was opened and how.
    bool verbose = false;
};

// Reads `arguments` (the program's name first), byte for byte as the system
// passed them: `orvane [-h|--help] [-v|--version] [--verbose] [SONG]`. Help and version
// win over anything else on the line, so that they answer even beside
// options that only Qt knows.
StartRequest ReadCommandLine(const std::vector<std::string>& arguments);

// The arguments as the system passed them.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv);

// The arguments without the options that Qt's application object takes out
// of them (-platform NAME, -style NAME, -reverse, ...), so that the line can
// be read before that object exists, which needs a display.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& arguments);

}  // namespace orvane
