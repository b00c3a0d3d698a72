/*
 * Tests StartSoundSettings, which tries installed sound-settings programs through a shell and
 * reports through dialogs. FakeShell decides which programs count as installed and which fail to
 * start, and it logs every attempt and the one start that succeeded, with its arguments. Each
 * parameter case says which program must start with which arguments, or which message must appear
 * when none does. Every case also checks the return value, that no uninstalled program was tried,
 * and that at most one message is shown.
 */
#include "dialogs/sound_settings.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/recording_dialogs.h"

namespace orvane {
namespace {

// A system with some programs installed, some of which fail to start.
class FakeShell final : public Shell {
  public:
    FakeShell(std::set<std::string> installed, std::set<std::string> broken)
        : installed_(std::move(installed)), broken_(std::move(broken)) {}
    bool openUrl(const std::string&) override { return false; }
    // Every attempt is logged in tried; a broken program fails, and a successful start keeps the
    // program and its arguments.
    bool startDetached(const std::string& program, const std::vector<std::string>& args) override {
        tried.push_back(program);
        if (broken_.count(program)) return false;
        started.push_back(program);
        startedArgs = args;
        return true;
    }
    bool hasProgram(const std::string& program) const override {
        return installed_.count(program) > 0;
    }

    std::vector<std::string> tried;
    std::vector<std::string> started;
    std::vector<std::string> startedArgs;

  private:
    std::set<std::string> installed_, broken_;
};

struct Case {
    const char* what;
    std::set<std::string> installed;
    std::set<std::string> broken;
    std::vector<std::string> started;  // at most one
    std::vector<std::string> args;
    const char* message;  // part of the message shown, or "" for none
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class SoundSettings : public testing::TestWithParam<Case> {};

TEST_P(SoundSettings, StartsTheFirstInstalledProgramOrSaysWhyNot) {
    const Case& c = GetParam();
    FakeShell shell(c.installed, c.broken);
    test::RecordingDialogs dialogs;
    // The return value says whether a program started.
    EXPECT_EQ(StartSoundSettings(shell, dialogs), !c.started.empty());
    EXPECT_EQ(shell.started, c.started);
    if (!c.started.empty()) {
        EXPECT_EQ(shell.startedArgs, c.args);
    }
    // Every program tried must have been reported installed, so hasProgram has to be asked before
    // any start.
    for (const auto& p : shell.tried) EXPECT_TRUE(c.installed.count(p)) << p << " is not installed";
    if (*c.message == '\0') {
        EXPECT_TRUE(dialogs.asked.empty());
    } else {
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_NE(dialogs.messages()[0].find(c.message), std::string::npos)
            << dialogs.messages()[0];
    }
}

// The cases fix the order: pavucontrol before gnome-control-center, kcmshell5 before
// cinnamon-settings, and a broken pavucontrol still lets kcmshell6 start; gnome-control-center
// gets "sound", kcmshell gets "kcm_pulseaudio", pavucontrol gets no arguments.
INSTANTIATE_TEST_SUITE_P(
    Installed, SoundSettings,
    testing::Values(
        Case{"VolumeControlBeforeTheDesktops",
             {"gnome-control-center", "pavucontrol"},
             {},
             {"pavucontrol"},
             {},
             ""},
        Case{"GnomeOpensOnItsSoundPage",
             {"gnome-control-center"},
             {},
             {"gnome-control-center"},
             {"sound"},
             ""},
        Case{"PlasmaOpensItsAudioModule",
             {"kcmshell5", "cinnamon-settings"},
             {},
             {"kcmshell5"},
             {"kcm_pulseaudio"},
             ""},
        Case{"ABrokenOneGivesWayToTheNext",
             {"pavucontrol", "kcmshell6"},
             {"pavucontrol"},
             {"kcmshell6"},
             {"kcm_pulseaudio"},
             ""},
        Case{"NoneInstalled", {}, {}, {}, {}, "インストールされていません"},
        Case{"NoneStarts", {"pavucontrol"}, {"pavucontrol"}, {}, {}, "起動できませんでした"}),
    [](const auto& p) { return std::string(p.param.what); });

// With nothing installed, the single message mentions pavucontrol.
TEST(SoundSettingsMessage, NamesWhatToInstall) {
    FakeShell shell({}, {});
    test::RecordingDialogs dialogs;
    StartSoundSettings(shell, dialogs);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("pavucontrol"), std::string::npos);
}

}  // namespace
}  // namespace orvane
