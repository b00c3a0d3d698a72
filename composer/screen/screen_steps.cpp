#include "composer/screen/screen_steps.h"

#include <QString>
#include <cmath>
#include <cstdlib>

namespace orvane::screen {
namespace {

struct Point {
    double x, y;
};

// Points reach the surface in single precision, as the drawing calls take them.
Point PadPoint(double radius, double angle) {
    return {static_cast<float>(kPadCentre + radius * std::cos(angle)),
            static_cast<float>(kPadCentre + radius * std::sin(angle))};
}

void RadialLine(Surface& s, double r1, double r2, double angle, Rgb color) {
    const Point a = PadPoint(r1, angle);
    const Point b = PadPoint(r2, angle);
    s.line(a.x, a.y, b.x, b.y, color);
}

// 255 at the ends of a fan of lines, 0 in its middle.
int FadeLevel(int j) {
    return RoundHalfEven(255.0 * std::abs(j) / 20.0);
}

}  // namespace

int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

double Radians(double degrees) {
    return degrees * 3.14 / 180.0;
}

float NameSpokeAngle(int i) {
    return static_cast<float>(Radians(-90.0 - i * 360.0 / 7.0));
}

float DarkSpokeAngle(int i) {
    return static_cast<float>(Radians(-64.0 - i * 360.0 / 7.0));
}

int PitchBand(int pointerDistance) {
    return pointerDistance / kPadBandWidth * kPadBandWidth;
}

int ChordDegrees(int chord) {
    return RoundHalfEven(chord * 360.0 / 7.0 - 90.0);
}

int EaseMarker(int markerAngle, int currentChord) {
    int target = ChordDegrees(currentChord);
    if (target < 0) target += 360;
    int m = markerAngle;
    if (m < 0) m += 360;
    if (m > 360) m %= 360;
    const int d = std::abs(target - m);
    if (d <= 20 || d >= 340) return target;
    const double step = (target - m) / 20.0;
    // Past 180 degrees the short way round is the other way.
    return RoundHalfEven(d > 180 ? m - step : m + step);
}

std::uint8_t RecommendedChords(int currentChord) {
    switch (currentChord) {
        case 0:
        case 5:
            return 0x7f;
        case 1:
        case 3:
            return 1u << 4;
        case 4:
            return (1u << 0) | (1u << 5);
        default:
            return 0;
    }
}

TextPlace ChordNamePlace(const Surface& s, int spoke, const std::string& name) {
    const double a = NameSpokeAngle(spoke);
    const double x = kPadCentre + 180.0 * std::cos(a) - s.textWidth(name) / 2.0;
    const double y = kPadCentre + 180.0 * std::sin(a) - s.textHeight(name) / 2.0;
    return {static_cast<float>(x), static_cast<float>(y)};
}

void DrawPadBackground(Surface& s, const Pictures& pictures) {
    s.clear();
    s.drawImage(pictures.centre, 0, 0, 100, 100, 150, 151);
    for (double r : {75.0, 145.0, 215.0}) s.circle(kPadCentre, kPadCentre, r, kCircleGrey);
}

void DrawPitchRing(Surface& s, int band) {
    s.circle(kPadCentre, kPadCentre, band + 4, kRingBlue);
    s.circle(kPadCentre, kPadCentre, band + 6, kRingBlue);
    s.circle(kPadCentre, kPadCentre, band + 5, kRingRed);
}

void DrawCrossHair(Surface& s, int x, int y) {
    s.line(x - kCrossArm, y, x + kCrossArm, y);
    s.line(x, y - kCrossArm, x, y + kCrossArm);
}

void DrawNameSpoke(Surface& s, int i) {
    RadialLine(s, kPadDeadZone, 212, NameSpokeAngle(i), kSpokeLight);
}

void DrawDarkSpoke(Surface& s, int i) {
    RadialLine(s, kPadDeadZone, 212, DarkSpokeAngle(i), kSpokeDark);
}

void DrawSpokeName(Surface& s, int i, const ChordNameList& names) {
    const std::string& name = names[(kChordCount - i) % kChordCount];
    s.setForeColor(kNameGrey);
    s.setFontSize(10);
    const TextPlace at = ChordNamePlace(s, i, name);
    s.setCurrent(at.x, at.y);
    s.print(name);
}

void DrawSpokesAndNames(Surface& s, const ChordNameList& names) {
    for (int i = 0; i < kChordCount; ++i) {
        DrawNameSpoke(s, i);
        DrawSpokeName(s, i, names);
        DrawDarkSpoke(s, i);
    }
}

void DrawPointerLine(Surface& s, float pointerAngle) {
    RadialLine(s, kPadDeadZone, 212, pointerAngle, kPointerBlue);
}

void DrawMarker(Surface& s, int markerAngle) {
    for (int j = -20; j <= 20; j += 2) {
        const int v = FadeLevel(j);
        RadialLine(s, 135, 145, Radians(markerAngle + j), Rgb{255, v, v});
    }
}

void DrawPanelBox(Surface& s) {
    s.filledBox(kPadWidth, 0, kWindowWidth, kWindowHeight, kWhite);
    s.line(kPadWidth, 0, kPadWidth, kWindowHeight, kCircleGrey);
}

void DrawChordLabel(Surface& s) {
    s.setForeColor(kBlack);
    s.setFontName(kPanelFont);
    s.setCurrent(kPadWidth, 10);
    s.setFontSize(12);
    s.print("CHORD");
}

namespace {

constexpr double kSmallestFit = 8;

// Sets the largest size from `size` down to kSmallestFit at which `text`,
// printed at `x`, ends on the window; true when it does.
bool FitFontSize(Surface& s, const std::string& text, int x, double size) {
    s.setFontSize(size);
    while (s.textWidth(text) > kWindowWidth - x && size > kSmallestFit) s.setFontSize(--size);
    return s.textWidth(text) <= kWindowWidth - x;
}

// `text` cut short, whole characters at a time, with an ellipsis that shows
// it was cut, so that it ends on the window when printed at `x`.
std::string Shortened(const Surface& s, const std::string& text, int x) {
    const QString whole = QString::fromStdString(text);
    const auto kept = [&](qsizetype n) {
        return (whole.left(n).trimmed() + QString::fromUtf8("…")).toStdString();
    };
    // Drawn every frame: the longest start that fits is found by halving.
    qsizetype fits = 0, wider = whole.size();
    while (wider - fits > 1) {
        const qsizetype n = (fits + wider) / 2;
        (s.textWidth(kept(n)) <= kWindowWidth - x ? fits : wider) = n;
    }
    return kept(fits);
}

}  // namespace

void DrawCurrentChordName(Surface& s, const std::string& name, double r) {
    constexpr int kX = 480;
    s.setCurrent(kX, 5);
    // A name with a sharp and a flat fifth (C♯m(♭5)) is wider than the panel.
    FitFontSize(s, name, kX, 22);
    s.setForeColor(Rgb{RoundHalfEven(r * 255.0), 0, 0});
    s.print(name);
}

void DrawHighlight(Surface& s, int chord) {
    const int e = ChordDegrees(chord);
    for (int j = -20; j <= 20; ++j) {
        const int v = FadeLevel(j);
        RadialLine(s, 215, 195, Radians(e + j), Rgb{v, v, 255});
    }
}

void DrawHighlights(Surface& s, std::uint8_t chords) {
    for (int k = 0; k < kChordCount; ++k) {
        if (chords & (1u << k)) DrawHighlight(s, k);
    }
}

void DrawPanelLabel(Surface& s, const PanelLine& line) {
    s.setForeColor(kBlack);
    s.setCurrent(kPadWidth, line.labelY);
    s.setFontSize(12);
    s.print(line.label);
}

// A style's name of the user's own may be wider than the panel: it is fitted
// as the chord names are, and only a name too long at the smallest size is
// cut short.
void DrawPanelValue(Surface& s, const PanelLine& line, const std::string& value) {
    s.setCurrent(line.valueX, line.valueY);
    const bool fits = FitFontSize(s, value, line.valueX, line.size);
    s.setForeColor(kBlack);
    s.print(fits ? value : Shortened(s, value, line.valueX));
}

void DrawSectionCue(Surface& s, const std::string& text, bool waits) {
    s.setCurrent(kSectionCueX, kSectionCueY);
    s.setFontName(kSectionCueFont);
    s.setFontSize(kButtonFontSize);
    s.setForeColor(waits ? Rgb{0, 0, 192} : Rgb{192, 0, 0});
    s.print(text);
    s.setFontName(kButtonFont);
    s.setForeColor(kBlack);
}

void DrawLamps(Surface& s, const Pictures& pictures, LampFlags flags) {
    const auto lamp = [&](bool on, int row, int x) {
        s.drawImage(pictures.lamps, on ? 0 : 32, row, 32, 32, x, 368);
    };
    lamp(flags.midiIsOpen, 0, 468);
    lamp(flags.recording, 32, 436);
    lamp(flags.playing, 64, 404);
}

void DrawButtons(Surface& window, const Pictures& pictures, int hoverButton) {
    window.setFontName(kButtonFont);
    window.setFontSize(kButtonFontSize);
    window.setForeColor(kBlack);
    for (int k = 1; k <= kButtonCount; ++k) {
        window.drawImage(pictures.buttons, 0, hoverButton == k ? kButtonHeight : 0, kButtonWidth,
                         kButtonHeight, kButtonLeft, ButtonTop(k));
        window.setCurrent(kButtonLeft + 10, ButtonTop(k) + 10);
        window.print(kButtonLabels[k - 1]);
    }
}

}  // namespace orvane::screen
