#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <string>

#include "composer/harmony.h"
#include "composer/window_layout.h"
#include "platform/surface.h"

// The single drawing steps of the Composer screen, each on a given surface.
// The screen runs them in order for a plain frame, and runs the same calls to
// build its cached layers, so cached and plain frames share every pixel.
namespace orvane::screen {

inline constexpr int kCrossArm = 5;

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kCircleGrey{200, 200, 200};
inline constexpr Rgb kNameGrey{200, 200, 200};
inline constexpr Rgb kSpokeLight{220, 220, 220};
inline constexpr Rgb kSpokeDark{170, 170, 170};
inline constexpr Rgb kRingBlue{128, 128, 255};
inline constexpr Rgb kRingRed{255, 0, 0};
inline constexpr Rgb kPointerBlue{128, 128, 255};

inline const std::string kPanelFont = "Arial Black";
inline const std::string kButtonFont = "Arial";
inline constexpr double kButtonFontSize = 9;

using ChordNameList = std::array<std::string, kChordCount>;

// The three pictures whose rectangles the screen copies: the pad's centre,
// the lamp sheet (on / off columns; MIDI, REC, PLAY rows) and the button
// sheet (plain above, highlighted below).
struct Pictures {
    QImage centre;   // 100 x 100
    QImage lamps;    // 64 x 96
    QImage buttons;  // 88 x 64
};

// Whole number nearest to v, halves to the even neighbour.
int RoundHalfEven(double v);

// Degrees to radians the way the program has always turned them: with 3.14.
double Radians(double degrees);

// Angles of the i-th name spoke and of the darker spoke 26 degrees after it,
// in radians, held in single precision.
float NameSpokeAngle(int i);
float DarkSpokeAngle(int i);

// Inner radius of the 10-pixel distance band that holds the pointer.
int PitchBand(int pointerDistance);

// The whole-degree angle of a chord's place on the ring (not brought into 0..360).
int ChordDegrees(int chord);

// One frame's easing of the chord marker towards the chord in force.
int EaseMarker(int markerAngle, int currentChord);

// The chords whose sectors are highlighted after `currentChord`, as bits 0..6.
std::uint8_t RecommendedChords(int currentChord);

// The text at the top-left of which a chord name is printed, for the font and
// size in force on `s`.
struct TextPlace {
    double x = 0, y = 0;
};
TextPlace ChordNamePlace(const Surface& s, int spoke, const std::string& name);

void DrawPadBackground(Surface& s, const Pictures& pictures);  // white, centre, grey circles
void DrawPitchRing(Surface& s, int band);
void DrawCrossHair(Surface& s, int x, int y);  // in the foreground colour
void DrawNameSpoke(Surface& s, int i);
void DrawDarkSpoke(Surface& s, int i);
// Prints the name of spoke i in the font name in force, at size 10, grey.
void DrawSpokeName(Surface& s, int i, const ChordNameList& names);
void DrawSpokesAndNames(Surface& s, const ChordNameList& names);
void DrawPointerLine(Surface& s, float pointerAngle);
void DrawMarker(Surface& s, int markerAngle);
void DrawPanelBox(Surface& s);
void DrawChordLabel(Surface& s);
// The chord in force in a shade of red chosen by r in [0, 1), at size 22 or,
// for a name that would run off the window, the largest size that fits.
void DrawCurrentChordName(Surface& s, const std::string& name, double r);
void DrawHighlight(Surface& s, int chord);
void DrawHighlights(Surface& s, std::uint8_t chords);

// The three panel lines: label in black at size 12, then its value.
struct PanelLine {
    const char* label;
    int labelY;
    int valueX, valueY;
    double size;
};
inline constexpr std::array<PanelLine, 3> kPanelLines{{
    {"TEMPO", 60, 480, 55, 22},
    {"PATTERN", 110, 490, 105, 16},
    {"COUNT", 160, 490, 155, 14},
}};
void DrawPanelLabel(Surface& s, const PanelLine& line);
// The value at the line's size or, for one that would run off the window, the
// largest size that fits; one too wide even at size 8 is cut short with "…".
void DrawPanelValue(Surface& s, const PanelLine& line, const std::string& value);

struct LampFlags {
    bool midiIsOpen = false, recording = false, playing = false;
};
void DrawLamps(Surface& s, const Pictures& pictures, LampFlags flags);

// On the window, after the buttons: the section armed or coming (blue) or
// playing (red), in the free space left of the buttons, at the buttons'
// size. The window's font and colour are the buttons' again afterwards.
inline constexpr int kSectionCueX = 404;
inline constexpr int kSectionCueY = 206;
inline const std::string kSectionCueFont = "MS UI Gothic";
void DrawSectionCue(Surface& s, const std::string& text, bool waits);

inline constexpr std::array<const char*, kButtonCount> kButtonLabels{
    "START", "REC MODE", "STOP", "HELP", "OPTION", "MIDI RESET"};
void DrawButtons(Surface& window, const Pictures& pictures, int hoverButton);

}  // namespace orvane::screen
