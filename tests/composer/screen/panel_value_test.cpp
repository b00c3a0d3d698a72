// The values of the side panel, fitted to the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "composer/patterns.h"
#include "composer/screen/screen_steps.h"

namespace orvane {
namespace {

constexpr Rgb kWhite{255, 255, 255};
const screen::PanelLine& kPatternLine = screen::kPanelLines[1];

// The rightmost column with ink in the pattern line's band, or -1. Drawn on
// a surface wider than the window, so that ink past its edge is seen.
int RightmostInk(const std::string& name, Surface& s) {
    s.setFontName(screen::kPanelFont);
    screen::DrawPanelValue(s, kPatternLine, name);
    int rightmost = -1;
    for (int y = kPatternLine.valueY; y < kPatternLine.valueY + 30; ++y) {
        for (int x = kPadWidth; x < s.width(); ++x) {
            if (s.pixel(x, y) != kWhite) rightmost = std::max(rightmost, x);
        }
    }
    return rightmost;
}

// A style's name of the user's own stays on the window, as a chord name does;
// the built-in names, which fit, are drawn as they always were.
TEST(ComposerScreenPatternName, AWideNameIsFittedToTheWindow) {
    for (const char* name : {"Bossa Nova Lenta", "Samba de Roda", "Standard",
                             "A style with a name far longer than any panel could hold"}) {
        Surface s(kWindowWidth + 200, kWindowHeight);
        const int rightmost = RightmostInk(name, s);
        EXPECT_GT(rightmost, 540) << name;
        EXPECT_LT(rightmost, kWindowWidth) << name << " runs off the window";
    }
    for (const std::string& name : kPatternNames) {
        Surface drawn(kWindowWidth, kWindowHeight);
        RightmostInk(name, drawn);
        Surface atItsSize(kWindowWidth, kWindowHeight);
        atItsSize.setFont(screen::kPanelFont, kPatternLine.size);
        atItsSize.setCurrent(kPatternLine.valueX, kPatternLine.valueY);
        atItsSize.print(name);
        EXPECT_EQ(drawn.image(), atItsSize.image()) << name;
    }
}

}  // namespace
}  // namespace orvane
