#pragma once

#include <cstdint>

#include "midi/short_message.h"

// The packed words that tests expect at the MIDI output.
namespace orvane::test {

inline std::int32_t on(int channel, int note, int velocity) {
    return PackShortMessage(kNoteOn, channel, note, velocity);
}
inline std::int32_t pc(int channel, int program) {
    return PackShortMessage(kProgramChange, channel, program, 0);
}
inline std::int32_t off(int channel, int note) {
    return PackShortMessage(kNoteOff, channel, note, 0);
}

}  // namespace orvane::test
