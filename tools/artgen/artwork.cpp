/*
 * Paints the program's small raster pictures from fixed geometry, each public function building
 * one image from scratch with no shared state between calls. Each picture starts from Blank, gets
 * a QPainter, usually with antialiasing from Smooth, and is converted at the end to RGB32 when
 * opaque or ARGB32 when it keeps transparency. Shared helpers keep the pictures consistent with
 * the pad: Polar and ChordDegrees place things around a centre in screen degrees, and Ball gives
 * the lit-sphere shading that the lamp glyphs reuse. A lamp is built in layers in a fixed order,
 * bezel then glow then glyph, so later layers sit on top of earlier ones.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "palette.h"

namespace artgen {
namespace pal = palette;
namespace {

// Used by Polar to turn degrees into radians.
constexpr double kPi = 3.14159265358979323846;

// The Composer copies the centre picture one pixel below centred, so the pad's
// centre pixel (200, 200) is the picture's pixel (50, 49).
const QPointF kPadCentre(50.5, 49.5);

// Premultiplied ARGB is the format QPainter draws into fastest; callers pass transparent for the
// pointer and icon and white for the opaque pictures.
QImage Blank(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// PaintRaisedFrame turns this hint off again, so MenuIcon calls Smooth only after the frame is
// drawn.
void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
}

// Angles grow clockwise because image y grows downward, so -90 points straight up: Polar(c, 5,
// -90) is c + (0, -5).
QPointF Polar(QPointF centre, double radius, double degrees) {
    const double a = degrees * kPi / 180.0;
    return centre + QPointF(radius * std::cos(a), radius * std::sin(a));
}

// The direction of chord k on the pad: C at the top, then clockwise.
double ChordDegrees(int k) {
    // One step is 360/7, about 51.43 degrees: k = 0 gives -90 (the top), k = 1 about -38.57.
    return -90.0 + k * 360.0 / 7.0;
}

QRadialGradient Ball(QPointF centre, double radius, const QColor& base) {
    // The focal point sits up and to the left of the centre, so the lighter stop at 0 shows as a
    // highlight there and the darker stop at 1 rings the rim.
    QRadialGradient g(centre, radius, centre + QPointF(-radius * 0.35, -radius * 0.45));
    g.setColorAt(0.0, base.lighter(150));
    g.setColorAt(0.55, base);
    g.setColorAt(1.0, base.darker(125));
    return g;
}

// --- centre picture -------------------------------------------------------

void PaintEighthNotes(QPainter& p, QPointF c) {
    // Two rotated heads, a stem 4.1 to the right of each, and a slanted beam joining the stem
    // tops; the second stem top is 4 higher, so the beam rises to the right.
    const QColor ink = pal::kBlueDeep;
    const QPointF head1 = c + QPointF(-7.5, 9.0);
    const QPointF head2 = c + QPointF(8.5, 5.0);
    const double stemOffset = 4.1;
    const double top1 = -12.5, top2 = -16.5;

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Each head gets its own save/restore so the translate and rotate do not carry over to the
    // stems and beam.
    for (const QPointF& h : {head1, head2}) {
        p.save();
        p.translate(h);
        p.rotate(-24);
        p.drawEllipse(QPointF(0, 0), 5.2, 3.7);
        p.restore();
    }
    const QPointF s1(head1.x() + stemOffset, 0), s2(head2.x() + stemOffset, 0);
    // Each stem runs from its top down to 0.5 above its head's centre: for the first head that is
    // 9 - 0.5 - (-12.5) = 21 tall.
    p.drawRect(QRectF(s1.x() - 0.9, c.y() + top1, 1.8, head1.y() - 0.5 - (c.y() + top1)));
    p.drawRect(QRectF(s2.x() - 0.9, c.y() + top2, 1.8, head2.y() - 0.5 - (c.y() + top2)));
    QPainterPath beam;
    // The beam's corners sit on the outer sides of the stems (±0.9), so it covers both stems' full
    // width and stays 4.6 tall throughout.
    beam.moveTo(s1.x() - 0.9, c.y() + top1);
    beam.lineTo(s2.x() + 0.9, c.y() + top2);
    beam.lineTo(s2.x() + 0.9, c.y() + top2 + 4.6);
    beam.lineTo(s1.x() - 0.9, c.y() + top1 + 4.6);
    beam.closeSubpath();
    p.drawPath(beam);
}

// --- lamps ----------------------------------------------------------------

enum class Lamp { Midi, Rec, Play };

// A 27 x 27 rounded square inset 2.5 within a 32 x 32 cell; PaintBezel outlines it and PaintGlow
// clips to it, so both use the same shape.
QPainterPath Bezel(QPointF origin) {
    QPainterPath path;
    path.addRoundedRect(QRectF(origin + QPointF(2.5, 2.5), QSizeF(27, 27)), 5, 5);
    return path;
}

void PaintBezel(QPainter& p, QPointF origin) {
    QLinearGradient face(origin + QPointF(0, 3), origin + QPointF(0, 29));
    face.setColorAt(0, QColor(253, 253, 255));
    face.setColorAt(1, QColor(226, 228, 238));
    p.setPen(QPen(pal::kGreyEdge, 1));
    p.setBrush(face);
    p.drawPath(Bezel(origin));
    // A near-white line just under the top edge gives the bezel a lit rim.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.drawLine(origin + QPointF(6, 3.5), origin + QPointF(26, 3.5));
}

// Only the 0.45 and 1.0 stops are set, so everything inside 45% of the 14 radius takes the inner
// colour at alpha 110 and then fades out toward the rim.
void PaintGlow(QPainter& p, QPointF origin, const QColor& c) {
    QRadialGradient glow(origin + QPointF(16, 16), 14);
    QColor inner = c, outer = c;
    inner.setAlpha(110);
    outer.setAlpha(0);
    glow.setColorAt(0.45, inner);
    glow.setColorAt(1.0, outer);
    // The clip is undone by restore, so the glyph painted next is not clipped to the bezel.
    p.save();
    p.setClipPath(Bezel(origin));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRect(QRectF(origin, QSizeF(32, 32)));
    p.restore();
}

void PaintGloss(QPainter& p, QPointF centre, double radius) {
    // The shine runs from the top of the ball (alpha 170) to its centre (alpha 0); for radius 9
    // the ellipse is 11.16 wide and spans y from -7.74 to +0.36.
    QLinearGradient shine(centre + QPointF(0, -radius), centre);
    shine.setColorAt(0, QColor(255, 255, 255, 170));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(QRectF(centre.x() - radius * 0.62, centre.y() - radius * 0.86, radius * 1.24,
                         radius * 0.9));
}

void PaintMidiGlyph(QPainter& p, QPointF c, const QColor& base, bool on) {
    p.setPen(QPen(base.darker(135), 1));
    p.setBrush(Ball(c, 9, base));
    p.drawEllipse(c, 9, 9);
    // A five-pin connector: pins on the upper half-circle, the key below.
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kWhite);
    // Angles 180 to 360 run from left through the top (270) to right, so the five pins sit on the
    // upper half at radius 5.
    for (double deg : {180.0, 225.0, 270.0, 315.0, 360.0})
        p.drawEllipse(Polar(c, 5.0, deg), 1.3, 1.3);
    p.drawRoundedRect(QRectF(c.x() - 1.6, c.y() + 5.2, 3.2, 3.8), 0.8, 0.8);
    if (on) PaintGloss(p, c, 9);
}

// An outlined ring of radius 9.2 around a shaded ball of radius 6; gloss is added only when the
// lamp is on.
void PaintRecGlyph(QPainter& p, QPointF c, const QColor& base, bool on) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(base, 1.6));
    p.drawEllipse(c, 9.2, 9.2);
    p.setPen(QPen(base.darker(135), 1));
    p.setBrush(Ball(c, 6, base));
    p.drawEllipse(c, 6, 6);
    if (on) PaintGloss(p, c, 6);
}

void PaintPlayGlyph(QPainter& p, QPointF c, const QColor& base, bool on) {
    QPainterPath tri;
    tri.moveTo(c + QPointF(-5.5, -8.5));
    tri.lineTo(c + QPointF(8.5, 0));
    tri.lineTo(c + QPointF(-5.5, 8.5));
    tri.closeSubpath();
    QLinearGradient fill(c + QPointF(0, -8.5), c + QPointF(0, 8.5));
    // The top of the triangle is lightened more when on (140) than when off (112), so an off play
    // lamp looks flatter.
    fill.setColorAt(0, base.lighter(on ? 140 : 112));
    fill.setColorAt(1, base.darker(118));
    p.setPen(QPen(base.darker(135), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(tri);
}

void PaintLamp(QPainter& p, QPointF origin, Lamp lamp, bool on) {
    static const QColor kOff(196, 198, 208);
    PaintBezel(p, origin);
    // Every off lamp uses the same grey, so off lamps differ only by their glyph's shape.
    const QColor colour = !on                  ? kOff
                          : lamp == Lamp::Midi ? pal::kLampGreen
                          : lamp == Lamp::Rec  ? pal::kLampRed
                                               : pal::kLampBlue;
    // The glow is drawn before the glyph so the glyph sits over it.
    if (on) PaintGlow(p, origin, colour);
    const QPointF c = origin + QPointF(16, 16);
    switch (lamp) {
        case Lamp::Midi:
            PaintMidiGlyph(p, c, colour, on);
            break;
        case Lamp::Rec:
            PaintRecGlyph(p, c, colour, on);
            break;
        case Lamp::Play:
            PaintPlayGlyph(p, c + QPointF(0.5, 0), colour, on);
            break;
    }
}

// --- buttons --------------------------------------------------------------

void PaintButton(QPainter& p, double top, bool hover) {
    // An 85 x 29 face inside an 88 x 32 cell; the half-pixel offsets put the 1-pixel outline on
    // pixel centres so it stays sharp under antialiasing.
    const QRectF r(1.5, top + 1.5, 85, 29);
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, hover ? QColor(244, 245, 255) : QColor(255, 255, 255));
    face.setColorAt(1, hover ? QColor(210, 214, 255) : pal::kGreyFace);
    p.setPen(QPen(hover ? pal::kPitch : pal::kGreyEdge, 1));
    p.setBrush(face);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1));
    p.drawLine(QPointF(5, top + 2.5), QPointF(83, top + 2.5));
    // A bar at the left end marks the button; it turns red under the pointer.
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? pal::kAccent : pal::kRing);
    p.drawRoundedRect(QRectF(4, top + 8, 2.5, 16), 1.2, 1.2);
}

// --- program icon ---------------------------------------------------------

struct IconGeometry {
    // Sizes in pixels for one icon size; a zero ringOuter or spokeOut leaves out the outer ring or
    // the spokes (see the tests further down).
    double size, corner, pad, ringInner, ringOuter, pitch, marker, spokeIn, spokeOut, hub;
};

// Draws in layers: gradient back, a shadow disc shifted down, the white pad, spokes, grey rings,
// pitch ring, chord marker, pointer line and hub; pen widths are fractions of size, so at 64 the
// ring pen is 64/48, about 1.33.
void PaintProgramIcon(QPainter& p, const IconGeometry& g) {
    const QPointF c(g.size / 2, g.size / 2);
    const double inset = g.size / 32.0;
    QLinearGradient back(QPointF(0, 0), QPointF(g.size, g.size));
    back.setColorAt(0, QColor(132, 134, 255));
    back.setColorAt(1, QColor(48, 50, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(inset, inset, g.size - 2 * inset, g.size - 2 * inset), g.corner,
                      g.corner);
    p.setBrush(QColor(0, 0, 40, 70));
    p.drawEllipse(c + QPointF(0, g.size / 48), g.pad + 0.5, g.pad + 0.5);
    p.setBrush(pal::kWhite);
    p.drawEllipse(c, g.pad, g.pad);

    p.setBrush(Qt::NoBrush);
    if (g.spokeOut > 0) {
        p.setPen(QPen(pal::kSpokeLight, 1));
        // The 26 degree turn is about half the 51.43 degree chord step, which puts each spoke
        // roughly midway between two chord directions.
        for (int k = 0; k < 7; ++k)
            p.drawLine(Polar(c, g.spokeIn, ChordDegrees(k) + 26),
                       Polar(c, g.spokeOut, ChordDegrees(k) + 26));
    }
    p.setPen(QPen(pal::kRing, g.size / 48));
    p.drawEllipse(c, g.ringInner, g.ringInner);
    if (g.ringOuter > 0) p.drawEllipse(c, g.ringOuter, g.ringOuter);
    p.setPen(QPen(pal::kPitch, g.size / 36));
    p.drawEllipse(c, g.pitch, g.pitch);
    // The chord marker, red at the top where C stands.
    p.setPen(QPen(pal::kAccent, g.size / 18, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc(c.x() - g.marker, c.y() - g.marker, 2 * g.marker, 2 * g.marker);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from 3 o'clock: starting at
    // 66 and spanning 48 covers 66 to 114, centred on 90, the top.
    p.drawArc(arc, (90 - 24) * 16, 48 * 16);
    // The pointer's direction and the melody's hub.
    p.setPen(QPen(pal::kPitch, g.size / 40, Qt::SolidLine, Qt::RoundCap));
    // Starts just outside the hub and ends on the pitch ring, at 35 degrees, below the right-hand
    // horizontal because y grows downward.
    p.drawLine(Polar(c, g.hub + g.size / 32, 35), Polar(c, g.pitch, 35));
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kBlueDeep);
    p.drawEllipse(c, g.hub, g.hub);
}

// --- menu icon ------------------------------------------------------------

void PaintRaisedFrame(QPainter& p) {
    // Antialiasing is turned off so each 1-pixel line lands on whole pixels; the hint stays off
    // after return.
    p.setRenderHint(QPainter::Antialiasing, false);
    // A two-pixel bevel: light edges on top and left, dark edges on bottom and right, outer pair
    // first, then the inner pair one pixel in.
    p.setPen(QColor(236, 236, 236));  // outer light edge
    p.drawLine(0, 0, 30, 0);
    p.drawLine(0, 0, 0, 30);
    p.setPen(pal::kBlack);  // outer dark edge
    p.drawLine(31, 0, 31, 31);
    p.drawLine(0, 31, 31, 31);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(1, 1, 29, 1);
    p.drawLine(1, 1, 1, 29);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(30, 1, 30, 30);
    p.drawLine(1, 30, 30, 30);
}

// Whole pixels, so the dots stay crisp at 32 pixels.
void PaintDottedRing(QImage& img, QPointF c, double radius, int dots, const QColor& colour) {
    // Sets pixels straight into the image, so MenuIcon calls it before opening a painter on that
    // image. With radius 12 and 24 dots the step is 15 degrees and the first dot at (15.5, 3.5)
    // floors to pixel (15, 3).
    for (int i = 0; i < dots; ++i) {
        const QPointF d = Polar(c, radius, -90.0 + i * 360.0 / dots);
        img.setPixelColor(int(std::floor(d.x())), int(std::floor(d.y())), colour);
    }
}

}  // namespace

// ComposerScreen draws this at (150, 151), which puts kPadCentre on the pad's centre (200, 200).
QImage CentrePicture() {
    QImage img = Blank(100, 100, pal::kWhite);
    QPainter p(&img);
    Smooth(p);
    const QPointF c = kPadCentre;

    QRadialGradient disc(c, 38, c + QPointF(-12, -15));
    disc.setColorAt(0.0, pal::kWhite);
    disc.setColorAt(0.6, QColor(228, 230, 255));
    disc.setColorAt(1.0, QColor(192, 196, 250));
    p.setPen(QPen(QColor(150, 152, 214), 1));
    p.setBrush(disc);
    p.drawEllipse(c, 38, 38);

    // The seven chord directions, C in red as the pad's marker shows it.
    for (int k = 6; k >= 0; --k) {
        p.setPen(Qt::NoPen);
        p.setBrush(k == 0 ? pal::kAccent : pal::kPitch);
        p.drawEllipse(Polar(c, 34, ChordDegrees(k)), k == 0 ? 2.1 : 1.7, k == 0 ? 2.1 : 1.7);
    }

    QRadialGradient face(c, 29, c + QPointF(-8, -10));
    face.setColorAt(0, pal::kWhite);
    face.setColorAt(1, QColor(240, 241, 255));
    p.setPen(QPen(QColor(255, 255, 255, 210), 1));
    p.setBrush(Qt::NoBrush);
    // A faint white ring just outside the face gives it a lifted edge before the face itself is
    // filled.
    p.drawEllipse(c, 30.5, 30.5);
    p.setPen(QPen(QColor(164, 168, 232), 1));
    p.setBrush(face);
    p.drawEllipse(c, 29.5, 29.5);

    // The notes are placed one pixel below the face centre.
    PaintEighthNotes(p, c + QPointF(0, 1));
    return img.convertToFormat(QImage::Format_RGB32);
}

// Row r holds MIDI, REC then PLAY at y = 32 r; PaintPanel in the previews takes the cell at x 0
// for on and x 32 for off.
QImage LampSheet() {
    QImage img = Blank(64, 96, pal::kWhite);
    QPainter p(&img);
    Smooth(p);
    // The row order here fixes where each lamp sits in the sheet.
    const Lamp rows[] = {Lamp::Midi, Lamp::Rec, Lamp::Play};
    for (int row = 0; row < 3; ++row) {
        PaintLamp(p, QPointF(0, 32 * row), rows[row], true);
        PaintLamp(p, QPointF(32, 32 * row), rows[row], false);
    }
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage ButtonSheet() {
    QImage img = Blank(88, 64, pal::kWhite);
    QPainter p(&img);
    Smooth(p);
    // The plain button fills the top 32 rows and the highlighted one the bottom 32; PaintButtons
    // selects by that offset.
    PaintButton(p, 0, false);
    PaintButton(p, 32, true);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

QPoint PointerHotSpot() {
    // The pixel where the red cross's two bars meet in PointerPicture.
    return {15, 15};
}

QImage PointerPicture() {
    QImage img = Blank(32, 32, Qt::transparent);
    QPainter p(&img);
    // Drawn on whole pixels around pixel (15, 15), the hot spot, so the pointer stays sharp.
    const QColor ink(40, 40, 110), halo(255, 255, 255, 235);
    // Each shape is drawn twice with the same call: first a 3-pixel white halo, then a 1-pixel ink
    // line over it, so the pointer reads on dark and light grounds. Antialiasing is never turned
    // on here.
    const auto stroke = [&](auto draw) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(halo, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        draw();
        p.setPen(QPen(ink, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        draw();
    };
    stroke([&] { p.drawEllipse(QRect(8, 8, 14, 14)); });
    stroke([&] {
        p.drawLine(15, 2, 15, 5);
        p.drawLine(15, 25, 15, 28);
        p.drawLine(2, 15, 5, 15);
        p.drawLine(25, 15, 28, 15);
    });
    p.setPen(Qt::NoPen);
    // A white plus under a red 3-pixel plus whose bars cross at (15, 15), the hot spot.
    p.fillRect(QRect(14, 13, 3, 5), pal::kWhite);
    p.fillRect(QRect(13, 14, 5, 3), pal::kWhite);
    p.fillRect(QRect(15, 14, 1, 3), pal::kAccent);
    p.fillRect(QRect(14, 15, 3, 1), pal::kAccent);
    p.end();
    // ARGB32 keeps the transparent ground when saved as PNG.
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage ProgramIcon(int size) {
    QImage img = Blank(size, size, Qt::transparent);
    QPainter p(&img);
    Smooth(p);
    // Callers pass 64 or 32; from 48 up the 64-pixel geometry is used, below it the 32-pixel one,
    // whose zero fields leave out the outer ring and spokes.
    if (size >= 48)
        PaintProgramIcon(p, {64, 13, 25, 9, 17, 21.5, 21.5, 5, 24, 4.5});
    else
        PaintProgramIcon(p, {32, 7, 12.5, 7.5, 0, 10.5, 10.5, 0, 0, 2.5});
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage MenuIcon() {
    QImage img = Blank(32, 32, pal::kWhite);
    const QPointF c(15.5, 15.5);
    // The two dotted rings are set before the painter opens, and the frame and ball paint over
    // them.
    PaintDottedRing(img, c, 12, 24, QColor(136, 136, 136));
    PaintDottedRing(img, c, 9, 16, QColor(176, 176, 176));
    QPainter p(&img);
    PaintRaisedFrame(p);
    // Turned on only after the frame, which switches antialiasing off for its whole-pixel lines.
    Smooth(p);
    QRadialGradient ball(c, 6.5, c + QPointF(-2.4, -2.8));
    ball.setColorAt(0.0, pal::kWhite);
    ball.setColorAt(0.45, QColor(176, 176, 176));
    ball.setColorAt(1.0, QColor(72, 72, 72));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(c, 6.2, 6.2);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace artgen
