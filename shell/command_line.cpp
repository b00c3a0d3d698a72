#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QDir>

#include "platform/version.h"

namespace orvane {
namespace {

constexpr const char* kProgram = "orvane";
constexpr const char* kDescription =
    "Makes music with the mouse. Without SONG it starts on the main menu;\n"
    "with SONG, an Orvane song file (.ovs), it opens the Player with that song\n"
    "loaded, ready to play.";

// Qt's help text starts with the program's path as Qt sees it, which is not
// known before the application object exists.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf('\n');
    text.replace(0, firstLineEnd, QString("Usage: %1 [options] [SONG]").arg(kProgram));
    return text;
}

StartRequest Wrong(const QString& why) {
    return {
        StartRequest::Action::Wrong, {}, QString("%1: %2\nTry '%1 --help'.\n").arg(kProgram, why)};
}

}  // namespace

StartRequest ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(kDescription);
    const QCommandLineOption help({"h", "help"}, "Show this help and end.");
    const QCommandLineOption version({"v", "version"}, "Show the version and end.");
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("SONG", "An Orvane song file (.ovs) to open in the Player.",
                                 "[SONG]");

    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) return {StartRequest::Action::PrintHelp, {}, HelpText(parser)};
    if (parser.isSet(version)) {
        const QString label = QString::fromStdString(VersionLabel());
        return {StartRequest::Action::PrintVersion, {}, QString("%1 (%2)\n").arg(kProgram, label)};
    }
    if (!parsed) return Wrong(parser.errorText());

    const QStringList songs = parser.positionalArguments();
    if (songs.size() > 1) return Wrong("one song at a time");
    if (songs.isEmpty()) return {};
    if (songs.front().isEmpty()) return Wrong("the song's name is empty");
    return {StartRequest::Action::Song, QDir::current().absoluteFilePath(songs.front()), {}};
}

QStringList ArgumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace orvane
