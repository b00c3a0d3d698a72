#pragma once

#include <functional>
#include <string>
#include <vector>

#include "composer/composer.h"
#include "midi/short_message.h"
#include "tests/support/capture_rig.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/scripted_pump.h"

namespace orvane::test {

// A loaded Composer on a virtual clock, a scripted pump and a capturing MIDI
// output. Performances run at once: the clock jumps from deadline to deadline.
class ComposerRig : public CaptureRig<> {
  public:
    explicit ComposerRig(const std::string& dataFolder = "/nonexistent",
                         const std::string& decimalPoint = ".",
                         const std::string& stylesFolder = "")
        : composer{
              ComposerServices{control, settings, dialogs, clock, pump, dataFolder, decimalPoint}} {
        composer.stylesFolder = stylesFolder;
        composer.Load();
        pump.setHorizon(t0 + 3600);
    }

    // Runs `action` at `dt` seconds after the start reading t0.
    void at(double dt, std::function<void()> action) { pump.at(t0 + dt, std::move(action)); }

    const double t0 = clock.now();
    ScriptedPump pump{clock};
    RecordingDialogs dialogs;
    Composer composer;
};

}  // namespace orvane::test
