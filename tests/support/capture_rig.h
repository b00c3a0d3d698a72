#pragma once

#include <vector>

#include "midi/midi_control.h"
#include "midi/short_message.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/virtual_clock.h"

namespace orvane::test {

// What an engine or a window sends MIDI through in a test: a clock, settings
// in memory, a capturing MIDI system with one port, "capture", and the
// modMidiControl over them. The Composer's and the Player's rigs build on it.
template <class ClockType = VirtualClock>
struct CaptureRig {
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

    ClockType clock;
    MemorySettings settings;
    CaptureMidiSystem system{clock, {"capture"}};
    modMidiControl control{system, settings};
};

}  // namespace orvane::test
