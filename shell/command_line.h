#pragma once

#include <QString>
#include <QStringList>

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
    QString songPath;  // absolute, as the Open dialog gives it
    QString text;
};

// Reads `arguments` (the program's name first): `orvane [-h|--help]
// [-v|--version] [SONG]`. Help and version win over anything else on the line,
// so that they answer even beside options that only Qt knows.
StartRequest ReadCommandLine(const QStringList& arguments);

// The arguments as the system passed them, before Qt has taken its own out.
QStringList ArgumentsOf(int argc, const char* const* argv);

}  // namespace orvane
