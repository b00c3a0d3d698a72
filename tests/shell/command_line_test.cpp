#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "platform/version.h"

namespace orvane {
namespace {

using Action = StartRequest::Action;

StartRequest Read(QStringList arguments) {
    arguments.prepend("/usr/bin/orvane");
    return ReadCommandLine(arguments);
}

TEST(CommandLine, ChoosesWhatToStart) {
    struct Case {
        QStringList arguments;
        Action action;
        QString songPath;
    } cases[] = {
        {{}, Action::Menu, {}},
        {{"/songs/take.ovs"}, Action::Song, "/songs/take.ovs"},
        // A relative name is taken from the current folder, as the Open
        // dialog would give it.
        {{"take.ovs"}, Action::Song, QDir::current().absoluteFilePath("take.ovs")},
        // A file that does not exist is still the Player's to report.
        {{"/nowhere/missing.ovs"}, Action::Song, "/nowhere/missing.ovs"},
        {{"--", "-odd.ovs"}, Action::Song, QDir::current().absoluteFilePath("-odd.ovs")},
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
        const QString line = c.arguments.join(' ');
        EXPECT_EQ(request.action, c.action) << line.toStdString();
        EXPECT_EQ(request.songPath, c.songPath) << line.toStdString();
    }
}

TEST(CommandLine, HelpNamesTheProgramItsOptionsAndTheSong) {
    const QString help = Read({"--help"}).text;
    EXPECT_TRUE(help.startsWith("Usage: orvane [options] [SONG]\n")) << help.toStdString();
    for (const char* word : {"-h, --help", "-v, --version", "SONG", ".ovs"}) {
        EXPECT_TRUE(help.contains(word)) << word;
    }
}

// The version is written once, in debian/changelog's top entry ("orvane
// (0.33-1) ..."); the program shows its upstream part.
TEST(CommandLine, VersionIsThePackagesAsUsersSeeIt) {
    QFile changelog(ORVANE_TEST_DATA_DIR "/../debian/changelog");
    ASSERT_TRUE(changelog.open(QIODevice::ReadOnly));
    const QString top = QString::fromUtf8(changelog.readLine());
    const QRegularExpressionMatch m = QRegularExpression(R"(^orvane \(([^-)]+)-)").match(top);
    ASSERT_TRUE(m.hasMatch()) << top.toStdString();
    EXPECT_EQ(VersionLabel(), "Orvane Beta Version Build " + m.captured(1).toStdString());
    EXPECT_EQ(Read({"--version"}).text.toStdString(), "orvane (" + VersionLabel() + ")\n");
}

TEST(CommandLine, AWrongLineSaysWhyAndPointsToHelp) {
    const QString unknown = Read({"--bogus"}).text;
    EXPECT_TRUE(unknown.startsWith("orvane: ")) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains("bogus")) << unknown.toStdString();
    EXPECT_TRUE(unknown.endsWith("Try 'orvane --help'.\n")) << unknown.toStdString();
    EXPECT_TRUE(Read({"a.ovs", "b.ovs"}).text.contains("one song"));
}

}  // namespace
}  // namespace orvane
