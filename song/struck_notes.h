#pragma once

#include <array>
#include <vector>

#include "midi/short_message.h"

namespace orvane {

// The notes turned on and not yet ended, by channel, counted by strike. A
// receiver may give each note on a voice of its own, so a note struck twice
// before its note off needs two note offs: MIDI asks the sender for one note
// off per note on. The Player and the MIDI export follow a song by it.
class StruckNotes {
  public:
    // Follows one message: a note on with a velocity adds a strike of its
    // note; a note on at velocity 0, or a note off, ends one. Returns false
    // for a note off of a note with no strike left (it ends nothing), true
    // for every other message.
    bool track(const ShortMessage& message);
    // A note on with velocity 0 for every strike not yet ended, by channel
    // and then by note; after it nothing counts as sounding.
    std::vector<ShortMessage> endAll();
    void clear();

  private:
    std::array<std::array<int, 128>, 16> strikes_{};
};

}  // namespace orvane
