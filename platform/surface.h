#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

namespace orvane {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The font that stands in on Linux for a font name the program asks for.
QString MapFontFamily(const std::string& name);

// A drawing surface over a QImage: a window's client area or an off-screen
// picture. It keeps a background and foreground colour, a font and a current
// text position. Shapes are drawn without antialiasing so that pixels stay
// where their coordinates say.
class Surface {
  public:
    Surface(int width, int height, Rgb background = {255, 255, 255});
    explicit Surface(const QImage& picture);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    void setBackColor(Rgb c) { back_ = c; }
    void setForeColor(Rgb c) { fore_ = c; }
    void setFont(const std::string& name, double points, bool bold = false, bool italic = false);
    void setFontName(const std::string& name);
    void setFontSize(double points);
    void setCurrent(double x, double y) { currentX_ = x, currentY_ = y; }
    double currentX() const { return currentX_; }
    double currentY() const { return currentY_; }

    // Fills with the background colour; the current position goes to (0, 0).
    void clear();
    void line(double x1, double y1, double x2, double y2);
    void line(double x1, double y1, double x2, double y2, Rgb color);
    void box(double x1, double y1, double x2, double y2, Rgb color);
    void filledBox(double x1, double y1, double x2, double y2, Rgb color);
    void circle(double cx, double cy, double radius, Rgb color);
    void setPixel(int x, int y, Rgb color);
    Rgb pixel(int x, int y) const;
    // Prints with the top-left at the current position, then moves the
    // position to the start of the next line.
    void print(const std::string& text);
    int textWidth(const std::string& text) const;
    int textHeight(const std::string& text) const;
    void copyFrom(const Surface& source, int sx, int sy, int w, int h, int dx, int dy);
    void drawImage(const QImage& source, int sx, int sy, int w, int h, int dx, int dy);
    // Draws the rectangle over the surface by the source's alpha: where the
    // source is transparent the surface keeps its pixels, where it is opaque
    // the source's pixels replace them.
    void blendImage(const QImage& source, int sx, int sy, int w, int h, int dx, int dy);

    // The pixels as they stand; ends any drawing in progress.
    const QImage& image() const;

  private:
    QPainter& painter() const;
    void endPainting() const;

    mutable QImage image_;
    mutable std::unique_ptr<QPainter> painter_;
    Rgb back_{255, 255, 255};
    Rgb fore_{0, 0, 0};
    QFont font_;
    double currentX_ = 0, currentY_ = 0;
};

}  // namespace orvane
