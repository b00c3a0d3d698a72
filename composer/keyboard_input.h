#pragma once

#include <bitset>
#include <cstdint>
#include <limits>

namespace orvane {

class Composer;

// The chord (0..6) that a set of pitch classes (bit n for pitch class n, C
// being 0) chooses in the major key `key` (its tonic's pitch class): the seven
// triads of the key in any inversion, each also with a seventh above its
// root (a seventh chord counts as its triad), a single note the chord on that
// root, and a bare fifth (root and fifth of one of the chords) that chord. -1
// when the notes match no chord.
int ChordForPitchClasses(unsigned pitchClasses, int key = 0);

// A MIDI keyboard playing the Composer. Keys below the split choose the
// chord by the notes held down together; keys from the split up play the
// melody at the velocity played, as presses on the pad do. Messages of every
// channel count; anything but note on and note off is ignored. Chords are read
// in the Composer's key; the melody sounds as played.
//
// The keys of a chord struck by hand arrive one by one, up to kStrikeSpread
// apart, and the first of them alone would choose another chord (E of an
// E-G-C inversion chooses Em). So the keys going down within kStrikeSpread
// of the first are one strike: the chord they hold is requested once that
// spread has passed on the Composer's clock, or at once when they complete
// a triad, which no further key would change.
class KeyboardInput {
  public:
    static constexpr double kStrikeSpread = 0.040;

    KeyboardInput(Composer& composer, int split) : composer_(composer), split_(split) {}
    // One message, packed into a word. May only be called from the GUI
    // thread; may run a modal message box (a MIDI port that fails to open).
    void Receive(std::int32_t word);

  private:
    void chooseChord();

    Composer& composer_;
    int split_;
    std::bitset<128> heldBelowSplit_;
    // The clock reading at which the strike under way ends; none is under
    // way once the clock has passed it.
    double strikeEnd_ = -std::numeric_limits<double>::infinity();
};

}  // namespace orvane
