/*
 * Draws on a QImage through a QPainter that is created on first use and ended before the image is
 * read, filled or written pixel by pixel, so that painter drawing and direct pixel access never
 * overlap. Shapes use a one-pixel cosmetic pen, and print places text from a current position,
 * then moves that position down a line. Font names pass through MapFontFamily, and point sizes
 * become pixels at 96 per inch.
 */
#include "platform/surface.h"

#include <QFontMetrics>
#include <cmath>

namespace orvane {
namespace {

QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Points at the 96 pixels per inch that the program's layouts assume.
int pointsToPixels(double points) {
    // Example: 8.25 points gives 11 pixels. The result is at least 1, so a zero size still gives a
    // usable font.
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

}  // namespace

// Only these names change: the Arial ones in any case, the Japanese ones only when spelled
// exactly. Every other name passes through unchanged.
QString MapFontFamily(const std::string& name) {
    QString n = QString::fromStdString(name);
    if (n.compare("Arial", Qt::CaseInsensitive) == 0) return "Liberation Sans";
    if (n.compare("Arial Black", Qt::CaseInsensitive) == 0) return "DejaVu Sans";
    if (n == "MS UI Gothic" || n == QString::fromUtf8("ＭＳ Ｐゴシック")) return "IPAPGothic";
    return n;
}

Surface::Surface(int width, int height, Rgb background)
    : image_(width, height, QImage::Format_RGB32), back_(background) {
    image_.fill(toQColor(back_));
    font_.setFamily("Liberation Sans");
    font_.setPixelSize(pointsToPixels(8.25));
}

Surface::Surface(const QImage& picture)
    : image_(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
    font_.setFamily("Liberation Sans");
    font_.setPixelSize(pointsToPixels(8.25));
}

Surface::~Surface() {
    endPainting();
}

// The painter is kept between calls, so consecutive shapes share one painter, and its pen, brush,
// font and composition mode carry over until endPainting drops it.
QPainter& Surface::painter() const {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return *painter_;
}

void Surface::endPainting() const {
    painter_.reset();
}

const QImage& Surface::image() const {
    endPainting();
    return image_;
}

void Surface::setFont(const std::string& name, double points, bool bold, bool italic) {
    font_.setFamily(MapFontFamily(name));
    font_.setPixelSize(pointsToPixels(points));
    // Bold is also set whenever the name is exactly Arial Black, even when bold is false.
    font_.setBold(bold || name == "Arial Black");
    font_.setItalic(italic);
}

void Surface::setFontName(const std::string& name) {
    font_.setFamily(MapFontFamily(name));
    // Any other name turns bold off, undoing a bold set by setFont; size and italic stay as they
    // were.
    font_.setBold(name == "Arial Black");
}

void Surface::setFontSize(double points) {
    font_.setPixelSize(pointsToPixels(points));
}

void Surface::clear() {
    endPainting();
    image_.fill(toQColor(back_));
    currentX_ = currentY_ = 0;
}

void Surface::line(double x1, double y1, double x2, double y2) {
    line(x1, y1, x2, y2, fore_);
}

void Surface::line(double x1, double y1, double x2, double y2, Rgb color) {
    auto& p = painter();
    // Width 0 is Qt's cosmetic pen, which is always one pixel wide.
    p.setPen(QPen(toQColor(color), 0));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Surface::box(double x1, double y1, double x2, double y2, Rgb color) {
    auto& p = painter();
    p.setPen(QPen(toQColor(color), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)),
                      QPointF(std::max(x1, x2), std::max(y1, y2))));
}

void Surface::filledBox(double x1, double y1, double x2, double y2, Rgb color) {
    // Both corners are inside the box.
    const QPoint a(static_cast<int>(std::lround(std::min(x1, x2))),
                   static_cast<int>(std::lround(std::min(y1, y2))));
    const QPoint b(static_cast<int>(std::lround(std::max(x1, x2))),
                   static_cast<int>(std::lround(std::max(y1, y2))));
    // Example: corners (4.4, 40) and (9.6, 44) round to (4, 40) and (10, 44), which fills 7 by 5
    // pixels.
    painter().fillRect(QRect(a, b), toQColor(color));
}

void Surface::circle(double cx, double cy, double radius, Rgb color) {
    auto& p = painter();
    p.setPen(QPen(toQColor(color), 0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(cx, cy), radius, radius);
}

void Surface::setPixel(int x, int y, Rgb color) {
    // Coordinates outside the image are ignored. The painter ends first because the pixel is
    // written straight into image_.
    if (!image_.rect().contains(x, y)) return;
    endPainting();
    image_.setPixel(x, y, toQColor(color).rgb());
}

Rgb Surface::pixel(int x, int y) const {
    const QImage& img = image();
    // Outside the image the result is black, Rgb's default.
    if (!img.rect().contains(x, y)) return {};
    const QRgb p = img.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

void Surface::print(const std::string& text) {
    auto& p = painter();
    p.setFont(font_);
    p.setPen(toQColor(fore_));
    const QFontMetrics fm(font_);
    const QString t = QString::fromStdString(text);
    // drawText takes the baseline, so the ascent is added to put the top of the text at currentY.
    p.drawText(QPointF(currentX_, currentY_ + fm.ascent()), t);
    // X returns to 0 and Y moves down by one line height, so consecutive prints stack downwards.
    currentX_ = 0;
    currentY_ += fm.height();
}

int Surface::textWidth(const std::string& text) const {
    return QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
}

// The text is ignored: every string gets the font's line height.
int Surface::textHeight(const std::string&) const {
    return QFontMetrics(font_).height();
}

void Surface::copyFrom(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) {
    drawImage(source.image(), sx, sy, w, h, dx, dy);
}

void Surface::drawImage(const QImage& source, int sx, int sy, int w, int h, int dx, int dy) {
    auto& p = painter();
    // Source mode replaces the rectangle's pixels, alpha included, instead of blending them.
    // SourceOver is set back afterwards because blendImage draws with whatever mode the painter
    // holds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(dx, dy), source, QRect(sx, sy, w, h));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Surface::blendImage(const QImage& source, int sx, int sy, int w, int h, int dx, int dy) {
    painter().drawImage(QPoint(dx, dy), source, QRect(sx, sy, w, h));
}

}  // namespace orvane
