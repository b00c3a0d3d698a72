#include "composer/harmony.h"

#include <cmath>
#include <string_view>

#include "composer/window_layout.h"

namespace orvane {

const std::array<std::string, kChordCount> kChordNames = {"C", "Dm", "Em",    "F",
                                                          "G", "Am", "Bm(b5)"};

namespace {

// The letter of each key's tonic, 0..6 from C: C D♭ D E♭ E F F♯ G A♭ A B♭ B.
// The accidentals follow from the pitches.
constexpr std::array<int, kKeyCount> kTonicLetters = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
// C major's degrees in semitones above C, which are also the letters' own pitches.
constexpr std::array<int, 7> kMajorDegrees = {0, 2, 4, 5, 7, 9, 11};
constexpr std::string_view kLetters = "CDEFGAB";

bool IsKey(int key) {
    return key >= 0 && key < kKeyCount;
}

// The root of `degree` in `key`: the letter after the tonic's, raised or
// lowered to the degree's pitch. A key's scale uses every letter once.
std::string RootName(int key, int degree) {
    const int letter = (kTonicLetters[static_cast<size_t>(key)] + degree) % 7;
    const int pitch = (key + kMajorDegrees[static_cast<size_t>(degree)]) % 12;
    const int accidental = (pitch - kMajorDegrees[static_cast<size_t>(letter)] + 18) % 12 - 6;
    std::string name(1, kLetters[static_cast<size_t>(letter)]);
    if (accidental < 0) name += "♭";
    if (accidental > 0) name += "♯";
    return name;
}

}  // namespace

int KeyShift(int key) {
    if (!IsKey(key)) return 0;
    return key <= 6 ? key : key - 12;
}

std::array<std::string, kChordCount> ChordNamesInKey(int key) {
    if (!IsKey(key)) key = 0;
    std::array<std::string, kChordCount> names;
    for (int degree = 0; degree < kChordCount; ++degree) {
        // The quality is C's, after its one-letter root: "m", "m(b5)"; the
        // other keys write the flat as their roots do, "m(♭5)".
        const std::string& inC = kChordNames[static_cast<size_t>(degree)];
        std::string quality = inC.substr(1);
        if (key != 0 && quality == "m(b5)") quality = "m(♭5)";
        names[static_cast<size_t>(degree)] = RootName(key, degree) + quality;
    }
    return names;
}

void Harmony::InitScale() {
    MajorScale = {0, 2, 4, 5, 7, 9, 11};
    // Rows are degrees, columns scale modes: major, five tones, six tones. The
    // repeats are meant: two neighbouring bands then play the same note.
    MelodyScales = {{{0, 0, 0}, {2, 2, 2}, {4, 4, 3}, {5, 7, 4}, {7, 7, 7}, {9, 9, 9}, {11, 9, 9}}};
}

void Harmony::SetChordTones(int degree) {
    static constexpr std::array<std::array<int, 3>, 7> kTones = {
        {{0, 4, 7}, {2, 5, 9}, {4, 7, 11}, {5, 9, 12}, {7, 11, 14}, {9, 12, 16}, {11, 14, 17}}};
    if (degree < 0 || degree >= kChordCount) return;
    ChordTones = kTones[static_cast<size_t>(degree)];
}

int Harmony::ScaleOffset(int band, int scaleName) const {
    return MelodyScales[static_cast<size_t>(band % 7)][static_cast<size_t>(scaleName)] +
           (band / 7) * 12;
}

void PadMapping::MapPointer(float x, float y) {
    PointerX = static_cast<int>(std::nearbyint(x));
    PointerY = static_cast<int>(std::nearbyint(y));
    const double dx = kPadCentre - PointerX;
    const double dy = kPadCentre - PointerY;
    PointerDistance = static_cast<int>(std::nearbyint(std::sqrt(dx * dx + dy * dy)));
}

int PadMapping::PointerNote(const Harmony& harmony) const {
    return kMelodyBaseNote + harmony.ScaleOffset(PointerDistance / kPadBandWidth, ScaleName);
}

int ChordForAngle(float a) {
    // Thresholds are single precision, like the angle; a boundary value
    // belongs to the first row that takes it.
    auto f = [](double v) { return static_cast<float>(v); };
    if (a < f(-1.11) && a >= f(-1.57)) return 0;
    if (a >= f(-1.11) && a <= f(-0.21)) return 1;
    if (a >= f(-0.21) && a <= f(0.67)) return 2;
    if (a >= f(0.67) && a <= f(1.57)) return 3;
    if (a >= f(1.57) && a <= f(2.47)) return 4;
    if (a >= f(2.47) && a <= f(3.37)) return 5;
    if (a >= f(3.37) && a <= f(4.27)) return 6;
    return 0;
}

void PadMapping::ChordFromPointer(int currentChord) {
    const int dx = PointerX - kPadCentre;
    const int dy = PointerY - kPadCentre;
    double angle;
    if (dx == 0) {
        angle = dy > 0 ? 1.57 : -1.57;
    } else {
        angle = std::atan(static_cast<double>(dy) / static_cast<double>(dx));
        if (dx < 0) angle += 3.14;
    }
    PointerAngle = static_cast<float>(angle);
    const int chosen = PointerDistance <= kPadDeadZone ? currentChord : ChordForAngle(PointerAngle);
    if (chosen != currentChord) RequestedChord = chosen;
}

}  // namespace orvane
