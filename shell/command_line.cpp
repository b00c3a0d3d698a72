#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/translate.h"
#include "platform/version.h"

namespace orvane {
namespace {

constexpr const char* kProgram = "orvane";

// Qt's help text starts with the program's path as Qt sees it, which is not
// known before the application object exists.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    const qsizetype firstLineEnd = text.indexOf('\n');
    text.replace(0, firstLineEnd,
                 TrQ("CommandLine", "使い方: %1 [オプション] [SONG]").arg(kProgram));
    return text;
}

StartRequest Wrong(const QString& why) {
    return {StartRequest::Action::Wrong,
            {},
            TrQ("CommandLine", "%1: %2\n使い方は '%1 --help' で確かめてください。\n")
                .arg(kProgram, why)};
}

// The arguments that are not options, as QCommandLineParser tells them apart:
// "-" alone, anything not starting with "-", and everything after "--".
std::vector<std::string> Positional(const std::vector<std::string>& arguments) {
    std::vector<std::string> found;
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            found.push_back(arg);
        }
    }
    return found;
}

std::string Absolute(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::error_code ec;
    return (std::filesystem::current_path(ec) / path).string();
}

// Qt's own options, which QApplication takes out of the line (Qt 6 with the
// xcb platform): those that take the next argument as their value, those
// that take none, and those that Qt also reads as "-name=value".
constexpr std::string_view kQtValueOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowtitle",
                                                "qwindowicon",
                                                "session",
                                                "geometry",
                                                "title",
                                                "icon",
                                                "display",
                                                "name",
                                                "visual",
                                                "style",
                                                "stylesheet",
                                                "qmljsdebugger"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "testability", "nograb",
                                         "dograb"};
constexpr std::string_view kQtJoinedOptions[] = {"style", "stylesheet", "qmljsdebugger"};

// How many arguments from `arg` on Qt takes: 0, 1, or 2 with a value.
int QtTakes(std::string_view arg) {
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (!arg.starts_with('-')) return 0;
    arg.remove_prefix(1);
    if (std::ranges::find(kQtValueOptions, arg) != std::end(kQtValueOptions)) return 2;
    if (std::ranges::find(kQtFlags, arg) != std::end(kQtFlags)) return 1;
    const std::string_view name = arg.substr(0, arg.find('='));
    const bool joined = name.size() < arg.size();
    return joined && std::ranges::find(kQtJoinedOptions, name) != std::end(kQtJoinedOptions);
}

// The request of a line that opens the program: the menu, or a song.
StartRequest Opened(const std::vector<std::string>& arguments) {
    // The song's name is taken from the bytes given, not from its text,
    // which cannot hold a name that is not valid UTF-8.
    const std::vector<std::string> songs = Positional(arguments);
    if (songs.size() > 1) return Wrong(TrQ("CommandLine", "曲は一度に一つしか開けません"));
    if (songs.empty()) return {};
    if (songs.front().empty()) return Wrong(TrQ("CommandLine", "曲のファイル名が空です"));
    return {StartRequest::Action::Song, Absolute(songs.front()), {}};
}

}  // namespace

StartRequest ReadCommandLine(const std::vector<std::string>& arguments) {
    QStringList texts;
    for (const std::string& arg : arguments) texts << QString::fromLocal8Bit(arg);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        TrQ("CommandLine",
            "マウスで音楽を作ります。SONG がなければメインメニューから始まり、\n"
            "SONG (Orvane の曲ファイル .ovs) があれば、その曲を読み込んだ\n"
            "プレイヤーを開き、すぐに再生できます。"));
    const QCommandLineOption help({"h", "help"},
                                  TrQ("CommandLine", "このヘルプを表示して終わります。"));
    const QCommandLineOption version({"v", "version"},
                                     TrQ("CommandLine", "バージョンを表示して終わります。"));
    const QCommandLineOption verbose(
        "verbose", TrQ("CommandLine", "開いた音の出力とその設定を標準エラー出力に書きます。"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(verbose);
    parser.addPositionalArgument(
        "SONG", TrQ("CommandLine", "プレイヤーで開く Orvane の曲ファイル (.ovs)。"), "[SONG]");

    const bool parsed = parser.parse(texts);
    if (parser.isSet(help)) return {StartRequest::Action::PrintHelp, {}, HelpText(parser)};
    if (parser.isSet(version)) {
        const QString label = QString::fromStdString(VersionLabel());
        return {StartRequest::Action::PrintVersion, {}, QString("%1 (%2)\n").arg(kProgram, label)};
    }
    if (!parsed) return Wrong(parser.errorText());
    StartRequest request = Opened(arguments);
    request.verbose = parser.isSet(verbose);
    return request;
}

std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
    return {argv, argv + argc};
}

std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const int taken = i == 0 ? 0 : QtTakes(arguments[i]);
        if (taken == 0) kept.push_back(arguments[i]);
        if (taken == 2) ++i;
    }
    return kept;
}

}  // namespace orvane
