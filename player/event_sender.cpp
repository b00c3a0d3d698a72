#include "player/event_sender.h"

#include "midi/short_message.h"

namespace orvane {
namespace {

bool inRange(int channel, int note) {
    return channel >= 0 && channel < 16 && note >= 0 && note < 128;
}

}  // namespace

void EventSender::PlayEvent(const EventTable& events, int index, double due) {
    const auto i = static_cast<size_t>(index);
    const std::string& kind = events.EventKind[i];
    if (kind == "ON") {
        SendOnEvent(events.EventChannel[i], events.EventProgram[i], events.EventNote[i],
                    events.EventVelocity[i], due);
    } else if (kind == "OFF") {
        SendOffEvent(events.EventChannel[i], events.EventNote[i], due);
    }
}

void EventSender::SendOnEvent(int channel, int program, int note, int velocity, double due) {
    port_.sendMessage(kProgramChange, channel, program, 0, due);
    port_.sendMessage(kNoteOn, channel, note, velocity, due);
    mark(channel, note, velocity > 0);
}

void EventSender::SendOffEvent(int channel, int note, double due) {
    port_.sendMessage(kNoteOn, channel, note, 0, due);
    mark(channel, note, false);
}

void EventSender::EndSoundingNotes() {
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            if (isSounding(channel, note)) port_.sendMessage(kNoteOn, channel, note, 0);
        }
    }
    Reset();
}

void EventSender::Reset() {
    for (auto& notes : sounding_) notes.reset();
}

bool EventSender::isSounding(int channel, int note) const {
    return inRange(channel, note) &&
           sounding_[static_cast<size_t>(channel)][static_cast<size_t>(note)];
}

void EventSender::mark(int channel, int note, bool on) {
    if (inRange(channel, note))
        sounding_[static_cast<size_t>(channel)][static_cast<size_t>(note)] = on;
}

}  // namespace orvane
