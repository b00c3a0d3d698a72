/*
 * Tries a fixed list of programs that open the system's sound settings and starts the first one
 * that is installed and will start. When none can be started, it tells the user why through a
 * message box.
 */
#include "dialogs/sound_settings.h"

#include "platform/translate.h"

namespace orvane {

// The list is a function-local static: it is built on the first call, and every call returns the
// same vector.
const std::vector<SoundSettingsProgram>& SoundSettingsPrograms() {
    static const std::vector<SoundSettingsProgram> programs = {
        {"pavucontrol", {}},
        {"pavucontrol-qt", {}},
        {"pwvucontrol", {}},
        {"gnome-control-center", {"sound"}},
        {"kcmshell6", {"kcm_pulseaudio"}},
        {"kcmshell5", {"kcm_pulseaudio"}},
        {"cinnamon-settings", {"sound"}},
        {"mate-volume-control", {}},
        {"budgie-control-center", {"sound"}},
    };
    return programs;
}

namespace {

std::string programList() {
    std::string list;
    // Joins the names with ", " and puts no separator before the first one.
    for (const auto& p : SoundSettingsPrograms()) list += (list.empty() ? "" : ", ") + p.program;
    return list;
}

}  // namespace

bool StartSoundSettings(Shell& shell, Dialogs& dialogs) {
    std::string failed;
    for (const auto& p : SoundSettingsPrograms()) {
        // A program that is not installed is skipped and is not counted as a failure.
        if (!shell.hasProgram(p.program)) continue;
        if (shell.startDetached(p.program, p.args)) return true;
        failed += (failed.empty() ? "" : ", ") + p.program;
    }
    // An empty `failed` after the loop means nothing was installed, because every installed
    // program that failed to start was added to it.
    if (failed.empty()) {
        dialogs.messageBox(Tr("SoundSettings",
                              "サウンドの設定を開くプログラムがインストールされていません。\r\n"
                              "次のどれかをインストールしてください:\r\n") +
                               programList(),
                           MessageButtons::Ok, MessageIcon::Information, {});
    } else {
        dialogs.messageBox(
            Tr("SoundSettings", "サウンドの設定を開くプログラムを起動できませんでした:\r\n") +
                failed,
            MessageButtons::Ok, MessageIcon::Critical, {});
    }
    return false;
}

}  // namespace orvane
