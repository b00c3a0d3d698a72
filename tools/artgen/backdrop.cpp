#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "artwork.h"
#include "palette.h"

namespace artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
const QPointF kCentre(300, 200);  // where the menu's waveform and arcs turn

// The menu draws its name and build at the top, the icons in a row at y = 64
// with their labels below, the title and description from y = 300 and the
// maker line at y = 370. The background keeps its shapes between y = 112 and
// y = 288, where only the waveform and the arcs move.

void PaintSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0, 0, 0));
    sky.setColorAt(1, QColor(4, 4, 16));
    p.fillRect(0, 0, 600, 400, sky);

    p.save();
    p.translate(kCentre);
    p.scale(1.0, 0.46);
    QRadialGradient glow(QPointF(0, 0), 300);
    glow.setColorAt(0.0, QColor(22, 22, 60));
    glow.setColorAt(0.55, QColor(10, 10, 30, 160));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), 300, 300);
    p.restore();
}

QPointF OnOrbit(double rx, double ry, double degrees) {
    const double a = degrees * kPi / 180.0;
    return kCentre + QPointF(rx * std::cos(a), ry * std::sin(a));
}

struct Orbit {
    double rx, ry;
    QColor colour;
    bool dotted;
};

const Orbit kOrbits[] = {
    {112, 66, QColor(46, 46, 96), false},
    {164, 74, QColor(34, 34, 78), true},
    {226, 81, QColor(30, 30, 68), false},
    {292, 86, QColor(22, 22, 52), true},
};

// Where the ray from the centre at the given direction meets an orbit, plus a gap.
QPointF OnRay(const Orbit& o, double degrees, double gap) {
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double t = 1.0 / std::sqrt((c / o.rx) * (c / o.rx) + (s / o.ry) * (s / o.ry)) + gap;
    return kCentre + QPointF(t * c, t * s);
}

void PaintOrbits(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    for (const Orbit& o : kOrbits) {
        QPen pen(o.colour, 1);
        if (o.dotted) pen.setDashPattern({1.0, 4.0});
        p.setPen(pen);
        p.drawEllipse(kCentre, o.rx, o.ry);
    }
    // Seven spokes from the inner to the outer orbit, in the directions of the pad's chords.
    const Orbit& inner = kOrbits[0];
    const Orbit& outer = kOrbits[3];
    for (int k = 0; k < 7; ++k) {
        const double deg = -90.0 + k * 360.0 / 7.0;
        const QPointF from = OnRay(inner, deg, 6), to = OnRay(outer, deg, 0);
        QLinearGradient fade(from, to);
        fade.setColorAt(0, QColor(44, 44, 96));
        fade.setColorAt(1, QColor(44, 44, 96, 0));
        p.setPen(QPen(QBrush(fade), 1));
        p.drawLine(from, to);
    }
}

// A short red arc on the second orbit, fading at both ends like the pad's chord marker.
void PaintMarker(QPainter& p) {
    const Orbit& o = kOrbits[1];
    for (int j = -20; j <= 20; ++j) {
        const double fade = 1.0 - std::abs(j) / 21.0;
        QColor c(200, 0, 0, static_cast<int>(std::lround(200 * fade * fade)));
        p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(OnOrbit(o.rx, o.ry, -90 + j), OnOrbit(o.rx, o.ry, -90 + j + 1));
    }
}

void PaintRule(QPainter& p, double y) {
    QLinearGradient line(0, y, 600, y);
    line.setColorAt(0.0, QColor(60, 60, 110, 0));
    line.setColorAt(0.5, QColor(60, 60, 110));
    line.setColorAt(1.0, QColor(60, 60, 110, 0));
    p.setPen(QPen(QBrush(line), 1));
    p.drawLine(QPointF(0, y), QPointF(600, y));
}

// A soft light under each of the five icons, which the menu blends in at half strength.
void PaintIconLights(QPainter& p) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const QPointF c(100.0 * (i + 1), 64);
        QRadialGradient light(c, 30);
        light.setColorAt(0.0, QColor(40, 40, 90, 200));
        light.setColorAt(1.0, QColor(40, 40, 90, 0));
        p.setBrush(light);
        p.drawEllipse(c, 30, 30);
    }
}

}  // namespace

QImage MenuBackground() {
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintSky(p);
    PaintOrbits(p);
    PaintMarker(p);
    PaintRule(p, 33.5);
    PaintRule(p, 362.5);
    PaintIconLights(p);
    return img;
}

}  // namespace artgen
