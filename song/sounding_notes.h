#pragma once

#include <array>
#include <bitset>
#include <vector>

#include "midi/short_message.h"

namespace orvane {

// The notes a song has turned on and not yet ended, by channel: what must be
// ended when the Player is cut off, or when a render reaches its tail.
class SoundingNotes {
  public:
    // Follows one message sent: a note on with a velocity turns its note on;
    // at velocity 0, or as a note off, it ends it. Other messages change nothing.
    void track(const ShortMessage& message);
    // A note on with velocity 0 for every sounding note, by channel and then
    // by note; after it nothing counts as sounding.
    std::vector<ShortMessage> endAll();
    void clear();

  private:
    std::array<std::bitset<128>, 16> notes_{};
};

}  // namespace orvane
