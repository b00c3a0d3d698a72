#pragma once

#include <array>
#include <string>

namespace orvane {

inline constexpr int kChordCount = 7;
inline constexpr int kMelodyBaseNote = 48;
// The pad: every kPadBandWidth pixels out from the centre the melody moves a
// note; within kPadDeadZone pixels of it the chord stays as it is, and the
// spokes start at its edge.
inline constexpr int kPadBandWidth = 10;
inline constexpr int kPadDeadZone = 40;

// Labels of the chord degrees 0..6, the seven triads of C major.
extern const std::array<std::string, kChordCount> kChordNames;

// The major keys the Composer plays in, each named by its tonic's semitones
// above C, 0..11.
inline constexpr int kKeyCount = 12;
// How far `key` moves every pitched note from C: the smallest shift, -5..+6
// semitones, so that the parts stay near the ranges they were written for.
// 0 for anything outside 0..11.
int KeyShift(int key);
// The labels of the chord degrees 0..6 in `key`, spelled as its signature
// spells them (sharps from G to F♯, flats from F to D♭): D, Em, F♯m, ... in D.
// Anything outside 0..11 gets C's.
std::array<std::string, kChordCount> ChordNamesInKey(int key);

// The fixed harmony tables and the tones of the chord in force.
class Harmony {
  public:
    // Fills MajorScale and MelodyScales.
    void InitScale();
    // ChordTones := root, third and fifth of `degree`; any other degree changes nothing.
    void SetChordTones(int degree);
    // MelodyScales[band mod 7][scaleName] + (band div 7) * 12.
    int ScaleOffset(int band, int scaleName) const;

    std::array<int, 7> MajorScale{};
    std::array<std::array<int, 3>, 7> MelodyScales{};  // [degree][scale mode]
    std::array<int, 3> ChordTones{};
};

// Where the pointer is on the pad, and what it asks for: the melody note from
// its distance to the centre, the chord from its direction.
class PadMapping {
  public:
    // Rounds the position (halves to even) and measures the distance.
    void MapPointer(float x, float y);
    // 48 + the scale offset of the pointer's 10-pixel distance band.
    int PointerNote(const Harmony& harmony) const;
    // Sets PointerAngle and, outside the dead zone, may request a new chord.
    void ChordFromPointer(int currentChord);

    int ScaleName = 0;
    int PointerX = 0;
    int PointerY = 0;
    int PointerDistance = 0;
    float PointerAngle = 0.0f;
    int RequestedChord = 0;
};

// The chord whose sector holds `angle` (radians, clockwise from the right).
int ChordForAngle(float angle);

}  // namespace orvane
