#pragma once

#include <string>
#include <string_view>

#include "song/event_table.h"

namespace orvane {

// The Standard MIDI File's clock: 480 ticks per quarter note at 120 beats per
// minute, so that a second is 960 ticks and a hundredth of a second, the
// song file's step, lies within half a tick of a whole tick.
inline constexpr int kTicksPerQuarter = 480;
inline constexpr int kMicrosecondsPerQuarter = 500000;
inline constexpr int kTicksPerSecond = 960;

// A song as a Standard MIDI File of format 1: a tempo track named `title`,
// then one track per channel that carries a message, by channel number, each
// named "Channel N" with the song's channel number. Every event's messages
// stand at its time, in the file's order among equal times, as the Player
// sends them: a program change before each note on, and an OFF as a note on
// with velocity 0 (which MIDI defines as a note off). The file ends every
// note it starts and carries no note off of a note it has not started
// (StruckNotes): a note off with no strike left to end is left out, and every
// strike still sounding is ended at the time of the song's last line.
std::string SongToSmf(const EventTable& events, std::string_view title);

}  // namespace orvane
