// The section that is armed, coming or playing, named left of the buttons.
#include <gtest/gtest.h>

#include <QImage>

#include "composer/screen/composer_screen.h"
#include "tests/support/colours.h"

namespace orvane {
namespace {

ComposerScreenInput Input(const std::string& cue, bool waits) {
    ComposerScreenInput in;
    in.ChordNames = {"C", "Dm", "Em", "F", "G", "Am", "Bm(b5)"};
    in.PatternName = "Standard";
    in.Tempo = 120;
    in.PointerX = 200;
    in.PointerY = 200;
    in.SectionText = cue;
    in.SectionWaits = waits;
    return in;
}

// The window after two frames (the second composed from the cached layers).
QImage Frame(const ComposerScreenInput& in) {
    ComposerScreen screen([] { return 0.5; });
    Surface window{600, 400};
    screen.DrawComposerScreen(in, window);
    screen.DrawComposerScreen(in, window);
    return window.image().copy();
}

// Pixels of the text's hue (blue or red, however smoothed) where the cue is
// printed, and differences anywhere else.
struct Comparison {
    int inCue = 0;
    int elsewhere = 0;
};
Comparison Compare(const QImage& plain, const QImage& cued, bool blue) {
    Comparison c;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            const bool inCue = x >= 400 && x < 512 && y >= 200 && y < 232;
            const Rgb p = test::PixelAt(cued, x, y);
            const bool hue =
                blue ? p.b > p.r + 60 && p.b > p.g + 60 : p.r > p.b + 60 && p.r > p.g + 60;
            if (inCue && hue) ++c.inCue;
            if (!inCue && plain.pixel(x, y) != cued.pixel(x, y)) ++c.elsewhere;
        }
    }
    return c;
}

TEST(SectionCue, ShownInBlueWhileComingInRedWhilePlayingAndNothingWithout) {
    const QImage plain = Frame(Input("", false));
    const Comparison coming = Compare(plain, Frame(Input("Ending next", true)), true);
    EXPECT_GT(coming.inCue, 10);
    EXPECT_EQ(coming.elsewhere, 0);
    const Comparison playing = Compare(plain, Frame(Input("エンディング", false)), false);
    EXPECT_GT(playing.inCue, 10);
    EXPECT_EQ(playing.elsewhere, 0);
}

}  // namespace
}  // namespace orvane
