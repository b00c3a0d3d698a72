#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <cstdio>
#include <optional>

#include "composer/ui/frm_main.h"
#include "dialogs/app_services.h"
#include "dialogs/frm_config.h"
#include "midi/midi_control.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_shell.h"
#include "platform/translations.h"
#include "player/ui/frm_player.h"
#include "settings/ini_settings_store.h"
#include "shell/command_line.h"
#include "shell/ui/frm_menu.h"
#include "shell/ui/frm_update_check.h"
#include "sound/default_midi_system.h"

namespace {

// A window that is deleted once it is closed; the program ends with the last.
template <typename Window>
void ShowOwnWindow(Window* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

bool AnyWindowShown() {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) return true;
    }
    return false;
}

// The update schedule as the menu runs it while it loads; false when the
// user went to download a newer version and the program is to end.
bool RunUpdateSchedule(orvane::SettingsStore& settings, orvane::Http& http, orvane::Shell& shell) {
    const auto check = [&] {
        orvane::frmUpdateCheck window(http, shell, orvane::ReadUpdateServer(settings));
        return window.CheckUpdate();
    };
    const auto now = [] { return QDateTime::currentDateTime(); };
    return orvane::RunUpdateSchedule(settings, now, check) == orvane::UpdateOutcome::Continue;
}

// Prints what help, version or a wrong line ask for; the exit status then, or
// nothing when the program is to go on.
std::optional<int> AnswerOf(const orvane::StartRequest& request) {
    using Action = orvane::StartRequest::Action;
    switch (request.action) {
        case Action::PrintHelp:
        case Action::PrintVersion:
            std::fputs(request.text.toLocal8Bit().constData(), stdout);
            return 0;
        case Action::Wrong:
            std::fputs(request.text.toLocal8Bit().constData(), stderr);
            return orvane::StartRequest::kWrongCommandLine;
        default:
            return std::nullopt;
    }
}

// Help, version and a wrong command line need no display: they are answered
// before Qt looks for one (without a display it would end the program
// there), in the desktop's language. The application object that the
// translators need is then a core one, gone before the real one is made.
std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
    int count = 1;
    char* name[] = {argv[0], nullptr};
    QCoreApplication core(count, name);
    orvane::InstallTranslators(core);
    const orvane::StartRequest request =
        orvane::ReadCommandLine(orvane::WithoutQtOptions(orvane::ArgumentsOf(argc, argv)));
    return AnswerOf(request);
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerWithoutWindow(argc, argv)) return *status;

    QApplication app(argc, argv);
    orvane::InstallTranslators(app);
    QApplication::setApplicationName("Orvane");
    QIcon icon(":/orvane/icon.png");
    icon.addFile(":/orvane/icon32.png");
    QApplication::setWindowIcon(icon);

    // Qt has taken its own options (-platform, -style, ...) out of argv by
    // now, which keeps the bytes of the others.
    const orvane::StartRequest request = orvane::ReadCommandLine(orvane::ArgumentsOf(argc, argv));
    if (const std::optional<int> status = AnswerOf(request)) return *status;
    orvane::SetVerbose(request.verbose);

    orvane::IniSettingsStore settings;
    orvane::SteadyClock clock;
    orvane::DefaultMidiSystem midiSystem(settings, clock);
    orvane::modMidiControl midi(midiSystem, settings);
    orvane::QtEventPump pump;
    orvane::AppServices services{settings, midi, clock, pump};
    orvane::CurlHttp http;
    orvane::QtShell shell;

    // Before any window: a take that an earlier run left unsaved.
    orvane::OfferUnsavedTakesAtStart(settings);

    // A song given on the command line skips the menu, not the update check.
    if (request.action == orvane::StartRequest::Action::Song) {
        if (!RunUpdateSchedule(settings, http, shell)) return 0;
        auto* player = new orvane::frmPlayer(services);
        ShowOwnWindow(player);
        player->OpenSong(request.songPath);
        return QApplication::exec();
    }

    orvane::MenuOpeners openers;
    openers.composer = [&services] { ShowOwnWindow(new orvane::frmMain(services)); };
    openers.player = [&services] { ShowOwnWindow(new orvane::frmPlayer(services)); };
    openers.config = [&](QWidget* owner) {
        orvane::ShowConfigDialog(midiSystem, settings, owner,
                                 {.synth = &midiSystem.builtinSynth()});
    };

    // The menu's whole life runs here; the program then goes on only if it
    // opened the Composer or the Player.
    orvane::frmMenu menu(services, http, shell, openers);
    if (menu.Load() == orvane::MenuLoadResult::ProgramEnds) return 0;
    if (!AnyWindowShown()) return 0;
    return QApplication::exec();
}
