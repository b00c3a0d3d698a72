#pragma once

#include "midi/midi_control.h"
#include "song/event_table.h"
#include "song/struck_notes.h"

namespace orvane {

// Sends a song's events on the Player's port and keeps track of the notes the
// song has left sounding, so that they can be ended when playback is cut off.
class EventSender {
  public:
    explicit EventSender(const MidiPort& port) : port_(port) {}

    // Sends the event's messages (EventTable::messages), due at `due`, a
    // Clock reading.
    void PlayEvent(const EventTable& events, int index, double due);

    // A note off, due now, for every note on the song sent and has not ended:
    // a note struck twice and ended once gets one more, since a port may have
    // given each strike a voice of its own.
    void EndSoundingNotes();
    // Forgets the sounding notes (a new playback starts on a fresh port).
    void Reset();

  private:
    const MidiPort& port_;
    StruckNotes sounding_;
};

}  // namespace orvane
