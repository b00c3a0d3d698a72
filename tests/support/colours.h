#pragma once

#include <QImage>
#include <ostream>

#include "platform/surface.h"

namespace orvane {

// Colours in failure messages as (r, g, b), not as bytes.
inline void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace test {

// The colour of one pixel of an image.
inline Rgb PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

}  // namespace test
}  // namespace orvane
