#include <QApplication>

#include "composer/frm_main.h"
#include "midi/default_midi_system.h"
#include "midi/midi_control.h"
#include "platform/app_services.h"
#include "platform/clock.h"
#include "platform/qt_event_pump.h"
#include "settings/ini_settings_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Orvane");

    orvane::IniSettingsStore settings;
    orvane::DefaultMidiSystem midiSystem(settings);
    orvane::modMidiControl midi(midiSystem, settings);
    orvane::SteadyClock clock;
    orvane::QtEventPump pump;
    orvane::AppServices services{settings, midi, clock, pump};

    auto* composer = new orvane::frmMain(services);
    composer->setAttribute(Qt::WA_DeleteOnClose);
    composer->show();
    return QApplication::exec();
}
