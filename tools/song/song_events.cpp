/*
 * Turns rows of an event table into the MIDI short messages the Player sends, and puts the rows
 * that send something in the order they start. EventsInTimeOrder filters rows with SendsSomething
 * and sorts them by EventStart. EventMessages builds each row's messages.
 */
#include "tools/song/song_events.h"

#include <algorithm>

namespace orvane {
namespace {

ShortMessage channelMessage(int kind, int channel, int data1, int data2) {
    ShortMessage m;
    // The OR needs the kind's low four bits clear and the channel within them.
    m.status = static_cast<std::uint8_t>(kind | channel);
    m.data1 = static_cast<std::uint8_t>(data1);
    m.data2 = static_cast<std::uint8_t>(data2);
    // A program change has one data byte, so the size of 2 drops data2.
    m.size = kind == kProgramChange ? 2 : 3;
    return m;
}

}  // namespace

std::vector<ShortMessage> EventMessages(const EventTable& events, int index) {
    const auto i = static_cast<size_t>(index);
    const int channel = events.EventChannel[i];
    if (events.EventKind[i] == "ON") {
        return {channelMessage(kProgramChange, channel, events.EventProgram[i], 0),
                channelMessage(kNoteOn, channel, events.EventNote[i], events.EventVelocity[i])};
    }
    if (events.EventKind[i] == "OFF") {
        return {channelMessage(kNoteOn, channel, events.EventNote[i], 0)};
    }
    return {};
}

bool SendsSomething(const EventTable& events, int index) {
    const std::string& kind = events.EventKind[static_cast<size_t>(index)];
    return kind == "ON" || kind == "OFF";
}

std::vector<int> EventsInTimeOrder(const EventTable& events) {
    std::vector<int> order;
    for (int i = 0; i < events.EventCount; ++i) {
        if (SendsSomething(events, i)) order.push_back(i);
    }
    // For example, starts 1.0, 0.5 and 1.0 in rows 0, 1 and 2 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return EventStart(events, a) < EventStart(events, b); });
    return order;
}

double EventStart(const EventTable& events, int index) {
    return std::max(0.0, static_cast<double>(events.EventTime[static_cast<size_t>(index)]));
}

}  // namespace orvane
