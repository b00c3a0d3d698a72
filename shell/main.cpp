/*
 * Starts the Qt application and builds the settings, clock, MIDI and event-pump services as locals
 * of main. It then runs the main menu, whose openers create the Composer, the Player or the Config
 * dialog. The services outlive every window, because the event loop runs inside main and the
 * openers capture them by reference.
 */
#include <QApplication>
#include <QIcon>

#include "composer/frm_main.h"
#include "dialogs/frm_config.h"
#include "midi/default_midi_system.h"
#include "midi/midi_control.h"
#include "platform/app_services.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_shell.h"
#include "platform/translations.h"
#include "player/frm_player.h"
#include "settings/ini_settings_store.h"
#include "shell/frm_menu.h"

namespace {

// A window that is deleted once it is closed; the program ends with the last.
template <typename Window>
void ShowOwnWindow(Window* window) {
    // With this attribute, closing the window deletes it, so the caller's new needs no matching
    // delete.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

bool AnyWindowShown() {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvane::InstallTranslators(app);
    QApplication::setApplicationName("Orvane");
    QIcon icon(":/orvane/icon.png");
    icon.addFile(":/orvane/icon32.png");
    QApplication::setWindowIcon(icon);

    orvane::IniSettingsStore settings;
    orvane::SteadyClock clock;
    orvane::DefaultMidiSystem midiSystem(settings, clock);
    orvane::modMidiControl midi(midiSystem, settings);
    orvane::QtEventPump pump;
    orvane::AppServices services{settings, midi, clock, pump};
    orvane::CurlHttp http;
    orvane::QtShell shell;

    orvane::MenuOpeners openers;
    openers.composer = [&services] { ShowOwnWindow(new orvane::frmMain(services)); };
    openers.player = [&services] { ShowOwnWindow(new orvane::frmPlayer(services)); };
    openers.config = [&](QWidget* owner) { orvane::ShowConfigDialog(midiSystem, settings, owner); };

    // The menu's whole life runs here; the program then goes on only if it
    // opened the Composer or the Player.
    orvane::frmMenu menu(services, http, shell, openers);
    if (menu.Load() == orvane::MenuLoadResult::ProgramEnds) return 0;
    // When the menu closed without opening a window, nothing is left to show, so the program ends
    // here rather than entering the event loop.
    if (!AnyWindowShown()) return 0;
    return QApplication::exec();
}
