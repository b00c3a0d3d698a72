// The Composer screen and the main menu put together from the artwork the way
// the program draws them, with fixed sample values, so the pictures can be
// judged where they are shown. The half-size Composer screen is also the
// picture on the help screen.
#include <QFontMetrics>
#include <QPainter>
#include <array>
#include <cmath>
#include <string>

#include "artwork.h"
#include "palette.h"

namespace artgen {
namespace {

// The program turns degrees into radians with 3.14; so do its previews.
constexpr double kPi314 = 3.14;

int RoundEven(double v) {
    // Under the default rounding mode nearbyint sends halves to the even neighbour: 2.5 gives 2,
    // 127.5 gives 128.
    return static_cast<int>(std::nearbyint(v));
}

// Point sizes at the 96 pixels per inch that the program's layouts assume.
QFont Font(const char* family, double points, bool bold = false) {
    QFont f(family);
    // Points become pixels at 96 per inch: 10 points is 13.33 and rounds to 13, 22 points to 29;
    // the floor of 1 keeps tiny sizes visible.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0))));
    f.setBold(bold);
    return f;
}

// Prints with the top-left corner at (x, y), as the program's surfaces do.
void Print(QPainter& p, double x, double y, const QString& text, const QFont& font,
           const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    // drawText takes a baseline, so adding the ascent makes y the text's top.
    p.drawText(QPointF(x, y + QFontMetrics(font).ascent()), text);
}

void Line(QPainter& p, QPointF a, QPointF b, const QColor& c) {
    // Pen width 0 is a cosmetic line, one pixel wide whatever the transform.
    p.setPen(QPen(c, 0));
    p.drawLine(a, b);
}

QPointF PadPoint(double r, double a) {
    // The angle is in radians around the pad centre (200, 200).
    return {200 + r * std::cos(a), 200 + r * std::sin(a)};
}

struct ComposerState {
    int pointerX = 236, pointerY = 92;
    int currentChord = 4;  // G: C and Am are recommended next
    int markerAngle = 116;
    bool midiOpen = true, recording = false, playing = true;
    int hoverButton = 0;
};

const std::array<const char*, 7> kChordNames = {"C", "Dm", "Em", "F", "G", "Am", "Bm(b5)"};

void PaintPad(QPainter& p, const ComposerState& s) {
    // With the defaults dx = 36 and dy = -108, so distance is sqrt(12960) ≈ 113.8, rounded to 114;
    // the π term moves angles into the left half when dx is negative.
    const int dx = s.pointerX - 200, dy = s.pointerY - 200;
    const int distance = RoundEven(std::sqrt(double(dx * dx + dy * dy)));
    const float angle = float(std::atan(double(dy) / dx) + (dx < 0 ? kPi314 : 0));
    p.setBrush(Qt::NoBrush);
    for (int r : {75, 145, 215}) {
        p.setPen(QPen(palette::kRing, 0));
        p.drawEllipse(QPointF(200, 200), r, r);
    }
    // Rounds distance down to a multiple of 10: 114 gives 110, so the pitch rings fall at 114 and
    // 116 in blue with 115 in red between them.
    const int r0 = distance / 10 * 10;
    for (auto [dr, c] :
         {std::pair{4, palette::kPitch}, {6, palette::kPitch}, {5, palette::kAccent}}) {
        p.setPen(QPen(c, 0));
        p.drawEllipse(QPointF(200, 200), r0 + dr, r0 + dr);
    }
    const QFont names = Font("DejaVu Sans", 10, true);
    const QFontMetrics fm(names);
    for (int i = 0; i < 7; ++i) {
        // Spokes step counter-clockwise from the top while names take index (7 - i) % 7 (C,
        // Bm(b5), Am, ...), so clockwise from the top they read C, Dm, Em, as ChordDegrees places
        // them.
        const float a = float((-90.0 - i * 360.0 / 7) * kPi314 / 180);
        Line(p, PadPoint(40, a), PadPoint(212, a), palette::kSpokeLight);
        const QString name = kChordNames[(7 - i) % 7];
        Print(p, 200 + 180 * std::cos(a) - fm.horizontalAdvance(name) / 2.0,
              200 + 180 * std::sin(a) - fm.height() / 2.0, name, names, palette::kRing);
        // Sector boundaries sit 26 degrees clockwise of each chord spoke, the same turn the
        // program icon gives its spokes.
        const float b = float((-64.0 - i * 360.0 / 7) * kPi314 / 180);
        Line(p, PadPoint(40, b), PadPoint(212, b), palette::kSpokeDark);
    }
    Line(p, PadPoint(40, angle), PadPoint(212, angle), palette::kPitch);
    for (int j = -20; j <= 20; j += 2) {
        // Every second degree from markerAngle - 20 to + 20; v grows with distance from the
        // middle, so the marker is pure red at its centre and fades toward white: j = 10 gives
        // 128.
        const int v = RoundEven(255.0 * std::abs(j) / 20);
        const double a = (s.markerAngle + j) * kPi314 / 180;
        Line(p, PadPoint(135, a), PadPoint(145, a), QColor(255, v, v));
    }
}

void PaintHighlights(QPainter& p, const ComposerState& s) {
    // For each current chord, the chords recommended next; index 4 (G) lists 0 and 5, C and Am, as
    // ComposerState notes.
    static const std::array<std::vector<int>, 7> kNext = {
        std::vector<int>{0, 1, 2, 3, 4, 5, 6}, {4}, {}, {4}, {0, 5}, {0, 1, 2, 3, 4, 5, 6}, {}};
    for (int k : kNext[s.currentChord]) {
        // Chord k's direction in whole degrees: k = 5 gives round(257.14 - 90) = 167.
        const int e = RoundEven(k * 360.0 / 7 - 90);
        for (int j = -20; j <= 20; ++j) {
            const int v = RoundEven(255.0 * std::abs(j) / 20);
            const double a = (e + j) * kPi314 / 180;
            // Blue at the middle degree fading to white 20 degrees either side, drawn from radius
            // 215 inward to 195.
            Line(p, PadPoint(215, a), PadPoint(195, a), QColor(v, v, 255));
        }
    }
}

void PaintPanel(QPainter& p, const ComposerState& s, const QImage& lamps) {
    // The white panel covers x 400 to 600, and the pad lines under it, before the texts and lamps
    // are drawn.
    p.fillRect(400, 0, 201, 401, palette::kWhite);
    Line(p, {400, 0}, {400, 400}, palette::kRing);
    const char* black = "#000000";
    Print(p, 400, 10, "CHORD", Font("DejaVu Sans", 12, true), black);
    Print(p, 480, 5, kChordNames[s.currentChord], Font("DejaVu Sans", 22, true), QColor(204, 0, 0));
    PaintHighlights(p, s);
    Print(p, 400, 60, "TEMPO", Font("DejaVu Sans", 12, true), black);
    Print(p, 480, 55, " 120", Font("DejaVu Sans", 22, true), black);
    Print(p, 400, 110, "PATTERN", Font("DejaVu Sans", 12, true), black);
    Print(p, 490, 105, "Standard", Font("DejaVu Sans", 16, true), black);
    Print(p, 400, 160, "COUNT", Font("DejaVu Sans", 12, true), black);
    Print(p, 490, 155, "0012.50", Font("DejaVu Sans", 14, true), black);
    const std::array<std::pair<int, bool>, 3> lampPlaces = {
        std::pair{468, s.midiOpen}, {436, s.recording}, {404, s.playing}};
    for (int row = 0; row < 3; ++row) {
        const auto [x, on] = lampPlaces[row];
        p.drawImage(QPoint(x, 368), lamps, QRect(on ? 0 : 32, 32 * row, 32, 32));
    }
}

void PaintButtons(QPainter& p, const ComposerState& s, const QImage& buttons) {
    static const char* kLabels[] = {"START", "REC MODE", "STOP", "HELP", "OPTION", "MIDI RESET"};
    for (int k = 1; k <= 6; ++k) {
        // Buttons 1 to 6 sit at y 200 to 360; hoverButton 0 highlights none since k starts at 1.
        p.drawImage(QPoint(512, 168 + 32 * k), buttons,
                    QRect(0, s.hoverButton == k ? 32 : 0, 88, 32));
        Print(p, 522, 178 + 32 * k, kLabels[k - 1], Font("Liberation Sans", 9), palette::kBlack);
    }
}

void PaintCrossHair(QPainter& p, const ComposerState& s) {
    // Drawn a second time at the end of ComposerScreen, which puts it over everything painted
    // after the first pass.
    Line(p, QPointF(s.pointerX - 5, s.pointerY), QPointF(s.pointerX + 5, s.pointerY), Qt::black);
    Line(p, QPointF(s.pointerX, s.pointerY - 5), QPointF(s.pointerX, s.pointerY + 5), Qt::black);
}

// --- menu -----------------------------------------------------------------

void BlendIcons(QImage& screen, const QImage& icon) {
    for (int i = 0; i < 5; ++i) {
        // Icons are centred at x = 100, 200, ..., 500 and y = 64, matching the lights the
        // background paints there.
        const int left = 100 * (i + 1) - 16, top = 64 - 16;
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 32; ++y) {
                const QRgb a = icon.pixel(x, y), b = screen.pixel(left + x, top + y);
                // An even 50% mix per channel: an icon value of 255 over a background value of 20
                // gives 137.
                screen.setPixel(left + x, top + y,
                                qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2,
                                     (qBlue(a) + qBlue(b)) / 2));
            }
    }
}

void PaintMenuAnimation(QPainter& p, int frame) {
    for (int i = -64; i <= 64; ++i) {
        const auto y = [frame](int k) {
            // 129 segments from x 234 to 363; the cos factor goes from almost 0 at both ends to 1
            // in the middle, so the wave is flat at its ends and tallest at the centre, and frame
            // shifts its phase.
            return 200 +
                   32 * std::cos(k / 128.0 * kPi314) * std::sin(k / 30.0 * kPi314 + frame / 4.0);
        };
        // Greys brighten toward the ends: 128 in the middle, reaching 255 at |i| = 64 after the
        // clamp.
        const int g = std::min(255, 128 + 2 * std::abs(i));
        Line(p, QPointF(298 + i, y(i)), QPointF(299 + i, y(i + 1)), QColor(g, g, g));
    }
    for (int i = -5; i <= 5; ++i) {
        const int g = 50 * std::abs(i);
        // Two sets of 11 short ticks, one running forward with frame and the other backward; the
        // middle tick is black and the outer ones reach grey 250.
        const double t = (frame + i) / 18.0 * kPi314;
        Line(p, {300 + 64 * std::cos(t), 200 + 52 * std::sin(t)},
             {300 + 74 * std::cos(t), 200 + 64 * std::sin(t)}, QColor(g, g, g));
        const double u = (i - frame) / 30.0 * kPi314;
        Line(p, {300 + 84 * std::cos(u), 200 + 54 * std::sin(u)},
             {300 + 74 * std::cos(u), 200 + 44 * std::sin(u)}, QColor(g, g, g));
    }
}

void PaintMenuTexts(QPainter& p, int selected, const QImage& icon) {
    static const char* kLabels[] = {"Composer", "Player", "Config", "Version", "Website"};
    const QColor white = palette::kWhite;
    Print(p, 4, 2, "Orvane", Font("Liberation Sans", 18, true), white);
    const QFont build = Font("Liberation Sans", 12, true);
    Print(p, 600 - QFontMetrics(build).horizontalAdvance("Build.0.33") - 4, 12, "Build.0.33", build,
          white);
    const QString maker = "Copyright (C) 2026 Veltrano";
    Print(p, 300 - QFontMetrics(build).horizontalAdvance(maker) / 2.0, 370, maker, build, white);
    const QFont label = Font("Liberation Sans", 11, true);
    for (int i = 0; i < 5; ++i) {
        const int x = 100 * (i + 1);
        const double w = QFontMetrics(label).horizontalAdvance(kLabels[i]);
        // A grey copy two pixels right and down is drawn first as a shadow under each label.
        Print(p, x - w / 2 + 2, 64 + 22, kLabels[i], label, QColor(178, 178, 178));
        // The selected item gets the icon drawn at full strength over its blended copy, and a
        // white label.
        if (i == selected) p.drawImage(QPoint(x - 16, 48), icon);
        Print(p, x - w / 2, 64 + 20, kLabels[i], label, i == selected ? white : QColor(50, 50, 50));
    }
    const QString title = "Composer";
    const QString text = QString::fromUtf8("新しい曲の作曲を行います");
    const QFont big = Font("IPAPGothic", 16), small = Font("IPAPGothic", 10);
    Print(p, 300 - QFontMetrics(big).horizontalAdvance(title) / 2.0, 300, title, big, white);
    Print(p, 300 - QFontMetrics(small).horizontalAdvance(text) / 2.0, 332, text, small, white);
}

}  // namespace

QImage ComposerScreen() {
    const ComposerState s;
    QImage screen(600, 400, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter p(&screen);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Offset (150, 151) puts the picture's pixel (50, 49), its kPadCentre, on the pad centre (200,
    // 200); the pad's lines are drawn over it.
    p.drawImage(QPoint(150, 151), CentrePicture());
    PaintPad(p, s);
    PaintCrossHair(p, s);
    PaintPanel(p, s, LampSheet());
    PaintButtons(p, s, ButtonSheet());
    PaintCrossHair(p, s);
    return screen;
}

QImage MenuScreen(int frame) {
    // The icons are blended straight into the image's pixels before a painter opens on it; the
    // animation and texts go on top, with item 0 selected.
    QImage screen = MenuBackground();
    const QImage icon = MenuIcon();
    BlendIcons(screen, icon);
    QPainter p(&screen);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    PaintMenuAnimation(p, frame);
    PaintMenuTexts(p, 0, icon);
    return screen;
}

}  // namespace artgen
