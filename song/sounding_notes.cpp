/*
 * Keeps one bit per channel and note. A note on with a velocity sets the bit, and a note on at
 * velocity 0 or a note off clears it. endAll turns the set bits into ending messages.
 */
#include "song/sounding_notes.h"

namespace orvane {

void SoundingNotes::track(const ShortMessage& m) {
    // data1 is a byte: a value above 127 would come from a broken message.
    if (m.data1 > 127) return;
    auto& notes = notes_[static_cast<size_t>(m.channel())];
    // A repeated note on leaves a single bit set, so one end message covers it.
    if (m.kind() == kNoteOn) notes[m.data1] = m.data2 > 0;
    if (m.kind() == kNoteOff) notes[m.data1] = false;
}

std::vector<ShortMessage> SoundingNotes::endAll() {
    std::vector<ShortMessage> offs;
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            if (!notes_[static_cast<size_t>(channel)][static_cast<size_t>(note)]) continue;
            ShortMessage off;
            off.status = static_cast<std::uint8_t>(kNoteOn | channel);
            off.data1 = static_cast<std::uint8_t>(note);
            off.size = 3;
            offs.push_back(off);
        }
    }
    // Every bit is cleared, so a second call returns nothing.
    clear();
    return offs;
}

void SoundingNotes::clear() {
    for (auto& notes : notes_) notes.reset();
}

}  // namespace orvane
