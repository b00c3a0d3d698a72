#pragma once

#include <functional>
#include <string>
#include <vector>

#include "composer/composer.h"
#include "tests/support/capture_midi.h"
#include "midi/short_message.h"
#include "tests/support/memory_settings.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/scripted_pump.h"

namespace orvane::test {

// A loaded Composer on a virtual clock, a scripted pump and a capturing MIDI
// output. Performances run at once: the clock jumps from deadline to deadline.
class ComposerRig {
public:
    explicit ComposerRig(const std::string& dataFolder = "/nonexistent",
                         const std::string& decimalPoint = ".")
        : composer{
              ComposerServices{control, settings, dialogs, clock, pump, dataFolder, decimalPoint}} {
        composer.Load();
        pump.setHorizon(t0 + 3600);
    }

    // Runs `action` at `dt` seconds after the start reading t0.
    void at(double dt, std::function<void()> action) { pump.at(t0 + dt, std::move(action)); }

    // Note ons (velocity above 0) of one channel and note, -1 for any note.
    std::vector<CaptureMidiSystem::Sent> noteOns(int channel, int note = -1) const {
        std::vector<CaptureMidiSystem::Sent> out;
        for (const auto& s : system.sent()) {
            const auto m = UnpackShortMessage(s.word);
            if (m->kind() == kNoteOn && m->channel() == channel && m->data2 > 0 &&
                (note < 0 || m->data1 == note)) {
                out.push_back(s);
            }
        }
        return out;
    }

    VirtualClock clock;
    const double t0 = clock.now();
    ScriptedPump pump{clock};
    MemorySettings settings;
    RecordingDialogs dialogs;
    CaptureMidiSystem system{clock, {"capture"}};
    modMidiControl control{system, settings};
    Composer composer;
};

}  // namespace orvane::test
