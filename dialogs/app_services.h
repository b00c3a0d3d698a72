#pragma once

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/settings_store.h"

namespace orvane {

class modMidiControl;

// What every window of the program shares: one of each, made by main().
struct AppServices {
    SettingsStore& settings;
    modMidiControl& midi;
    const Clock& clock;
    EventPump& pump;
};

}  // namespace orvane
