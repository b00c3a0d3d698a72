/*
 * Tests a pixel surface drawn over a white default background: shapes, clearing, text that moves
 * the pen to the next line, rectangle copies, and the families named fonts are drawn with.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include "tests/support/colours.h"

namespace orvane {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

TEST(Surface, ShapesLandOnTheirPixelsWithoutBlending) {
    Surface s(40, 40);
    s.line(0, 5, 39, 5, kRed);
    s.filledBox(2, 10, 4, 12, kBlue);
    s.box(20, 20, 30, 30, kRed);
    // The circle is drawn after the box, so their shared point (30, 20) takes the circle's blue: a
    // later shape replaces pixels rather than mixing.
    s.circle(20, 20, 10, kBlue);
    EXPECT_EQ(s.pixel(17, 5), kRed);
    EXPECT_EQ(s.pixel(2, 10), kBlue);
    // Both corners given to filledBox are filled, (4, 12) included, while one step past an edge
    // stays white.
    EXPECT_EQ(s.pixel(4, 12), kBlue);
    EXPECT_EQ(s.pixel(5, 13), kWhite);
    EXPECT_EQ(s.pixel(5, 12), kWhite);
    EXPECT_EQ(s.pixel(25, 20), kRed);  // the box's top edge
    EXPECT_EQ(s.pixel(25, 25), kWhite);
    EXPECT_EQ(s.pixel(30, 20), kBlue);  // the circle's right-most point
    EXPECT_EQ(s.pixel(20, 10), kBlue);  // and its top
}

TEST(Surface, ClearFillsWithBackgroundAndResetsThePosition) {
    Surface s(10, 10, {1, 2, 3});
    s.setPixel(4, 4, kRed);
    s.setCurrent(5, 6);
    s.clear();
    // clear uses the background given to the constructor, not white.
    EXPECT_EQ(s.pixel(4, 4), (Rgb{1, 2, 3}));
    EXPECT_EQ(s.currentX(), 0);
    EXPECT_EQ(s.currentY(), 0);
}

TEST(Surface, PrintMovesToTheNextLine) {
    Surface s(200, 100);
    s.setFont("Arial", 12);
    s.setCurrent(30, 10);
    s.print("COUNT");
    // The pen returns to x 0, not to the 30 it started from, one text height lower.
    EXPECT_EQ(s.currentX(), 0);
    EXPECT_EQ(s.currentY(), 10 + s.textHeight("COUNT"));
    EXPECT_GT(s.textWidth("COUNT"), s.textWidth("C"));
    bool inked = false;
    for (int x = 30; x < 30 + s.textWidth("COUNT"); ++x) {
        for (int y = 10; y < 10 + s.textHeight("COUNT"); ++y) inked |= !(s.pixel(x, y) == kWhite);
    }
    EXPECT_TRUE(inked);
}

TEST(Surface, CopyTakesTheRectangleAsItIs) {
    Surface sheet(64, 96);
    sheet.filledBox(32, 64, 63, 95, kRed);
    Surface target(100, 100);
    // Copies the 32 by 32 block at (32, 64) to (10, 20), covering x 10 to 41 and y 20 to 51.
    target.copyFrom(sheet, 32, 64, 32, 32, 10, 20);
    EXPECT_EQ(target.pixel(10, 20), kRed);
    EXPECT_EQ(target.pixel(41, 51), kRed);
    EXPECT_EQ(target.pixel(42, 52), kWhite);
    EXPECT_EQ(target.pixel(9, 20), kWhite);
}

TEST(MapFontFamily, StandsInForTheNamedFonts) {
    EXPECT_EQ(MapFontFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(MapFontFamily("Arial Black"), "DejaVu Sans");
    EXPECT_EQ(MapFontFamily("MS UI Gothic"), "IPAPGothic");
    EXPECT_EQ(MapFontFamily("ＭＳ Ｐゴシック"), "IPAPGothic");
}

}  // namespace
}  // namespace orvane
