#pragma once

#include <string>
#include <vector>

namespace orvane {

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

    std::vector<float> EventTime;
    std::vector<std::string> EventKind;
    std::vector<int> EventChannel;
    std::vector<int> EventProgram;
    std::vector<int> EventNote;
    std::vector<int> EventVelocity;
    int EventCount = 0;
};

}  // namespace orvane
