/*
 * Forwards each event's messages to the port and records them in the sounding set.
 * EndSoundingNotes drains that set into immediate note offs, and Reset empties it without sending
 * anything.
 */
#include "player/event_sender.h"

namespace orvane {

void EventSender::PlayEvent(const EventTable& events, int index, double due) {
    for (const ShortMessage& m : events.messages(index)) {
        port_.sendMessage(m.kind(), m.channel(), m.data1, m.data2, due);
        sounding_.track(m);
    }
}

void EventSender::EndSoundingNotes() {
    for (const ShortMessage& off : sounding_.endAll()) {
        port_.sendMessage(off.kind(), off.channel(), off.data1, off.data2);
    }
}

void EventSender::Reset() {
    sounding_.clear();
}

}  // namespace orvane
