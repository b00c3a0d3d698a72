#pragma once

#include <array>
#include <bitset>

#include "midi/midi_control.h"
#include "player/event_table.h"

namespace orvane {

// Sends a song's events on the Player's port and keeps track of the notes the
// song has left sounding, so that they can be ended when playback is cut off.
class EventSender {
public:
    explicit EventSender(const MidiPort& port) : port_(port) {}

    // "ON": program change, then note on; "OFF": note on with velocity 0; any
    // other kind sends nothing. `due` is the Clock reading the event falls due at.
    void PlayEvent(const EventTable& events, int index, double due);
    void SendOnEvent(int channel, int program, int note, int velocity, double due);
    void SendOffEvent(int channel, int note, double due);

    // A note off, due now, for every note the song turned on and has not ended.
    void EndSoundingNotes();
    // Forgets the sounding notes (a new playback starts on a fresh port).
    void Reset();
    bool isSounding(int channel, int note) const;

private:
    void mark(int channel, int note, bool on);

    const MidiPort& port_;
    // Notes by channel.
    std::array<std::bitset<128>, 16> sounding_{};
};

}  // namespace orvane
