#pragma once

#include <array>
#include <string>
#include <vector>

#include "midi/short_message.h"

namespace orvane {

// What an event does when it is played: "ON" turns a note on, "OFF" turns one
// off, any other kind is loaded but does nothing.
enum class EventAction { Nothing, NoteOn, NoteOff };

// The messages one event sends, at most two. Held in place: the Player builds
// them in its playback loop, where an allocation per event is not wanted.
struct EventMessages {
    std::array<ShortMessage, 2> messages{};
    int count = 0;
    const ShortMessage* begin() const { return messages.data(); }
    const ShortMessage* end() const { return messages.data() + count; }
};

// A song's events, column by column, in the order of the file. The columns
// grow with the song, up to kCapacity events.
class EventTable {
  public:
    static constexpr int kCapacity = 32769;

    bool full() const { return EventCount >= kCapacity; }
    // Stores one more event; the table must not be full.
    void append(float time, std::string kind, int channel, int program, int note, int velocity);
    // The time of the last event, or 0 for an empty song: the length of the
    // song as the display shows it, whatever the order of the lines.
    float total() const;
    // When the event sounds, in seconds from the start: its time, but never
    // before the start nor before the event above it, since the Player sends
    // the events one after the other in table order. The Player, the MIDI
    // export and the WAV render all place the events by it.
    double soundingTime(int index) const {
        return static_cast<double>(soundingTime_[static_cast<size_t>(index)]);
    }

    EventAction action(int index) const;
    bool sendsSomething(int index) const { return action(index) != EventAction::Nothing; }
    // What the Player, the MIDI export and the render all send for an event:
    // for "ON" a program change, then a note on; for "OFF" a note on with
    // velocity 0; for any other kind nothing. A message with a value out of
    // range is left out (the reader lets none through).
    EventMessages messages(int index) const;

    std::vector<float> EventTime;
    std::vector<std::string> EventKind;
    std::vector<int> EventChannel;
    std::vector<int> EventProgram;
    std::vector<int> EventNote;
    std::vector<int> EventVelocity;
    int EventCount = 0;

  private:
    std::vector<float> soundingTime_;
};

}  // namespace orvane
