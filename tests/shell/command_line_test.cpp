/*
 * Checks how the program's arguments become a StartRequest: the action, an absolute song path, the
 * verbose flag, and the text to print for help, version or a wrong line. Read adds a program path
 * as the first argument before calling ReadCommandLine, so cases list only what a user types.
 * WithoutQtOptions is checked on its own for taking out Qt's options. The last test runs the built
 * program as a child process to check exit codes and what it prints in each language.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

#include "platform/version.h"

namespace orvane {
namespace {

using Action = StartRequest::Action;

using Arguments = std::vector<std::string>;

// Arguments are taken by value so the program name can be put first without touching the case's
// list.
StartRequest Read(Arguments arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/orvane");
    return ReadCommandLine(arguments);
}

// The folder and name are joined with a plain "/", with no normalising, so the reader must give
// exactly this form.
std::string InCurrentFolder(const std::string& name) {
    return std::filesystem::current_path().string() + "/" + name;
}

// From the cases: "--" ends options, a lone "-" is a song name, a "--" after the song is dropped,
// and an empty argument is wrong. An unknown option is wrong unless help or version is also asked
// for.
TEST(CommandLine, ChoosesWhatToStart) {
    struct Case {
        Arguments arguments;
        Action action;
        std::string songPath;
    } cases[] = {
        {{}, Action::Menu, {}},
        {{"/songs/take.ovs"}, Action::Song, "/songs/take.ovs"},
        // A relative name is taken from the current folder, as the Open
        // dialog would give it.
        {{"take.ovs"}, Action::Song, InCurrentFolder("take.ovs")},
        // A file that does not exist is still the Player's to report.
        {{"/nowhere/missing.ovs"}, Action::Song, "/nowhere/missing.ovs"},
        {{"--", "-odd.ovs"}, Action::Song, InCurrentFolder("-odd.ovs")},
        {{"-", "--"}, Action::Song, InCurrentFolder("-")},
        // A name that is not valid UTF-8 keeps its bytes.
        {{"/songs/\xff\xfe take.ovs"}, Action::Song, "/songs/\xff\xfe take.ovs"},
        {{"\xe6\x9b\xb2\xff.ovs"}, Action::Song, InCurrentFolder("\xe6\x9b\xb2\xff.ovs")},
        {{"-h"}, Action::PrintHelp, {}},
        {{"--help"}, Action::PrintHelp, {}},
        {{"-v"}, Action::PrintVersion, {}},
        {{"--version"}, Action::PrintVersion, {}},
        // Help and version answer even beside what only Qt knows.
        {{"-platform", "xcb", "--help"}, Action::PrintHelp, {}},
        {{"--bogus", "--version"}, Action::PrintVersion, {}},
        {{"--bogus"}, Action::Wrong, {}},
        {{"-x", "take.ovs"}, Action::Wrong, {}},
        {{"a.ovs", "b.ovs"}, Action::Wrong, {}},
        {{""}, Action::Wrong, {}},
    };
    for (const Case& c : cases) {
        const StartRequest request = Read(c.arguments);
        std::string line;
        // The joined arguments only label a failing case.
        for (const std::string& arg : c.arguments) line += arg + " ";
        EXPECT_EQ(request.action, c.action) << line;
        EXPECT_EQ(request.songPath, c.songPath) << line;
    }
}

// --verbose combines with either the menu or a song.
TEST(CommandLine, VerboseGoesWithWhateverIsOpened) {
    struct Case {
        Arguments arguments;
        Action action;
        bool verbose;
    } cases[] = {
        {{"--verbose"}, Action::Menu, true},
        {{"--verbose", "take.ovs"}, Action::Song, true},
        {{"take.ovs"}, Action::Song, false},
        {{}, Action::Menu, false},
    };
    for (const Case& c : cases) {
        const StartRequest request = Read(c.arguments);
        EXPECT_EQ(request.action, c.action) << c.arguments.size();
        EXPECT_EQ(request.verbose, c.verbose) << c.arguments.size();
    }
}

// The line can be read before Qt's application object exists: Qt's own
// options, with their values, are left to it, and only they.
TEST(CommandLine, QtsOwnOptionsAreLeftToQt) {
    // Options that take a value, such as -platform, -display and -geometry, go with the argument
    // after them, and the "=" forms -style=fusion and -qmljsdebugger=port:1 go alone.
    // "-platform=xcb" is kept, while a final -platformtheme with no value still goes.
    struct Case {
        Arguments arguments, kept;
    } cases[] = {
        {{"-platform", "xcb", "take.ovs"}, {"take.ovs"}},
        {{"--platform", "xcb", "-reverse", "-style=fusion", "--bogus"}, {"--bogus"}},
        {{"-display", ":1", "-geometry", "10x10", "-name", "n", "-title", "t"}, {}},
        {{"-stylesheet", "a.qss", "-qmljsdebugger=port:1", "-widgetcount", "-h"}, {"-h"}},
        {{"-platform=xcb", "-x", "-platformtheme"}, {"-platform=xcb", "-x"}},
        {{"take.ovs", "-v"}, {"take.ovs", "-v"}},
    };
    for (const Case& c : cases) {
        // The program name is put first in both lists and must stay first.
        Arguments arguments = c.arguments, kept = c.kept;
        arguments.insert(arguments.begin(), "orvane");
        kept.insert(kept.begin(), "orvane");
        EXPECT_EQ(WithoutQtOptions(arguments), kept) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, HelpNamesTheProgramItsOptionsAndTheSong) {
    // This expects the Japanese usage line.
    const QString help = Read({"--help"}).text;
    EXPECT_TRUE(help.startsWith("使い方: orvane [オプション] [SONG]\n")) << help.toStdString();
    for (const char* word : {"-h, --help", "-v, --version", "SONG", ".ovs"}) {
        EXPECT_TRUE(help.contains(word)) << word;
    }
}

// The version is written once, in debian/changelog's top entry ("orvane
// (0.33-1) ..."); the program shows its upstream part.
TEST(CommandLine, VersionIsThePackagesAsUsersSeeIt) {
    // ORVANE_TEST_DATA_DIR comes from the build, and the changelog lies beside that folder.
    QFile changelog(ORVANE_TEST_DATA_DIR "/../debian/changelog");
    ASSERT_TRUE(changelog.open(QIODevice::ReadOnly));
    const QString top = QString::fromUtf8(changelog.readLine());
    // The group takes everything after "orvane (" up to the first "-", so "orvane (0.33-1) ..."
    // gives "0.33" and the label "Orvane Beta Version Build 0.33".
    const QRegularExpressionMatch m = QRegularExpression(R"(^orvane \(([^-)]+)-)").match(top);
    ASSERT_TRUE(m.hasMatch()) << top.toStdString();
    EXPECT_EQ(VersionLabel(), "Orvane Beta Version Build " + m.captured(1).toStdString());
    // --version prints the label in parentheses after the program name, followed by a newline.
    EXPECT_EQ(Read({"--version"}).text.toStdString(), "orvane (" + VersionLabel() + ")\n");
}

TEST(CommandLine, AWrongLineSaysWhyAndPointsToHelp) {
    const QString unknown = Read({"--bogus"}).text;
    EXPECT_TRUE(unknown.startsWith("orvane: ")) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains("bogus")) << unknown.toStdString();
    EXPECT_TRUE(unknown.endsWith("使い方は 'orvane --help' で確かめてください。\n"))
        << unknown.toStdString();
    // Two songs are wrong for their own reason, which is named in the message.
    EXPECT_TRUE(Read({"a.ovs", "b.ovs"}).text.contains("曲は一度に一つしか開けません"));
}

// The program itself, where no display is to be found: a wrong line is
// answered as with one, and so are help and version, in the desktop's
// language.
TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
    // A wrong line exits with kWrongCommandLine and writes to standard error. Help and version
    // exit 0 and write to standard output. The LANG value picks Japanese under C.UTF-8 and English
    // under en_GB.UTF-8.
    const struct {
        QStringList arguments;
        const char* lang;
        int status;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "C.UTF-8", StartRequest::kWrongCommandLine, "bogus"},
        {{"-platform", "xcb", "a.ovs", "b.ovs"},
         "C.UTF-8",
         StartRequest::kWrongCommandLine,
         "曲は一度に一つしか開けません"},
        {{"--bogus"}, "en_GB.UTF-8", StartRequest::kWrongCommandLine, "Try 'orvane --help'."},
        {{"--help"}, "C.UTF-8", 0, "使い方: orvane [オプション] [SONG]"},
        {{"--help"}, "en_GB.UTF-8", 0, "Usage: orvane [options] [SONG]"},
        {{"-style", "fusion", "--version"}, "C.UTF-8", 0, "Orvane Beta Version Build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " " + c.lang);
        QProcess program;
        // A default QProcessEnvironment is empty, so the child gets only these two variables and
        // no display variable.
        QProcessEnvironment env;
        // With leak detection off, a sanitizer leak report at exit cannot change the exit code
        // being checked.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("LANG", c.lang);
        program.setProcessEnvironment(env);
        program.start(ORVANE_PROGRAM, c.arguments);
        // Up to 60 s is allowed for the program to start and exit.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        // Success output is read from standard output and errors from standard error, following
        // the status expected.
        const QString said =
            c.status == 0 ? program.readAllStandardOutput() : program.readAllStandardError();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    }
}

}  // namespace
}  // namespace orvane
