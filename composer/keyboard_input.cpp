#include "composer/keyboard_input.h"

#include <bit>

#include "composer/composer.h"
#include "composer/harmony.h"
#include "midi/short_message.h"

namespace orvane {
namespace {

unsigned Bit(int note) {
    return 1u << (note % 12);
}

bool Matches(int chord, unsigned pcs) {
    Harmony harmony;
    harmony.SetChordTones(chord);
    const auto [root, third, fifth] = harmony.ChordTones;
    const unsigned triad = Bit(root) | Bit(third) | Bit(fifth);
    if (pcs == Bit(root) || pcs == (Bit(root) | Bit(fifth))) return true;
    if ((pcs & triad) != triad) return false;
    const unsigned extra = pcs & ~triad;
    return extra == 0 || extra == Bit(root + 10) || extra == Bit(root + 11);
}

// The pitch classes as they lie above the tonic of `key`: what they are in C.
unsigned InC(unsigned pcs, int key) {
    if (key <= 0 || key >= 12) return pcs;
    return ((pcs >> key) | (pcs << (12 - key))) & 0xfffu;
}

}  // namespace

int ChordForPitchClasses(unsigned pitchClasses, int key) {
    const unsigned pcs = InC(pitchClasses, key);
    int found = -1;
    for (int chord = 0; chord < kChordCount; ++chord) {
        if (!Matches(chord, pcs)) continue;
        if (found >= 0) return -1;  // two chords fit: neither is chosen
        found = chord;
    }
    return found;
}

void KeyboardInput::Receive(std::int32_t word) {
    const auto m = UnpackShortMessage(word);
    if (!m || (m->kind() != kNoteOn && m->kind() != kNoteOff)) return;
    const int note = m->data1;
    const bool down = m->kind() == kNoteOn && m->data2 > 0;
    if (note >= split_) {
        if (down) {
            composer_.MelodyKeyDown(note, m->data2);
        } else {
            composer_.MelodyKeyUp(note);
        }
        return;
    }
    heldBelowSplit_[static_cast<size_t>(note)] = down;
    // Only a key going down chooses: letting keys of a chord go one by one
    // would otherwise pass through other chords.
    if (down) chooseChord();
}

void KeyboardInput::chooseChord() {
    unsigned pcs = 0;
    for (int n = 0; n < split_; ++n) {
        if (heldBelowSplit_[static_cast<size_t>(n)]) pcs |= Bit(n);
    }
    const int chord = ChordForPitchClasses(pcs, composer_.key());
    const double now = composer_.clock().now();
    if (now > strikeEnd_) strikeEnd_ = now + kStrikeSpread;
    if (chord >= 0 && std::popcount(pcs) == 3) {
        composer_.RequestChord(chord);
        strikeEnd_ = -std::numeric_limits<double>::infinity();
        return;
    }
    // What the keys so far hold, or nothing (-1), until the strike is over.
    composer_.RequestChordAt(chord, strikeEnd_);
}

}  // namespace orvane
