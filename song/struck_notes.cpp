/*
 * Keeps a strike count per channel and note: each note on with a velocity raises it, and each note
 * end lowers it. endAll emits one ending message per strike still counted.
 */
#include "song/struck_notes.h"

namespace orvane {

bool StruckNotes::track(const ShortMessage& m) {
    const bool on = m.kind() == kNoteOn && m.data2 > 0;
    const bool off = m.kind() == kNoteOff || (m.kind() == kNoteOn && m.data2 == 0);
    // data1 is a byte: a value above 127 would come from a broken message.
    if ((!on && !off) || m.data1 > 127) return true;
    int& strikes = strikes_[static_cast<size_t>(m.channel())][m.data1];
    if (on) {
        ++strikes;
        return true;
    }
    // An end with no strike left is reported and changes nothing, so a count never drops below 0.
    if (strikes == 0) return false;
    --strikes;
    return true;
}

std::vector<ShortMessage> StruckNotes::endAll() {
    std::vector<ShortMessage> offs;
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            const int strikes = strikes_[static_cast<size_t>(channel)][static_cast<size_t>(note)];
            ShortMessage off;
            off.status = static_cast<std::uint8_t>(kNoteOn | channel);
            off.data1 = static_cast<std::uint8_t>(note);
            off.size = 3;
            // A note struck three times and not yet ended gives three messages.
            offs.insert(offs.end(), static_cast<size_t>(strikes), off);
        }
    }
    clear();
    return offs;
}

void StruckNotes::clear() {
    for (auto& notes : strikes_) notes.fill(0);
}

}  // namespace orvane
