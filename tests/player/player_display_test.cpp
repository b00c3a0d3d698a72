#include "player/player_display.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen = PlayerDisplay::kBackground;

bool inked(const Surface& s, int x0, int x1, int y0, int y1) {
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            if (!(s.pixel(x, y) == kGreen)) return true;
        }
    }
    return false;
}

TEST(PlayerDisplay, TheBarFillsByElapsedOverTotal) {
    struct Case {
        float elapsed, total;
        int lastFilled;  // the fill's right-most column
        float heldElapsed;
    } cases[] = {
        {0, 0, 4, 0},    // no song: nothing beyond the outline's left edge
        {2, 0, 4, 0},    // elapsed without a total is held to 0
        {1, 4, 86, 1},   // 329 * 0.25 + 4 = 86.25
        {3, 4, 251, 3},  // 329 * 0.75 + 4 = 250.75
        {5, 4, 332, 4},  // past the end: the fill runs to the right edge
    };
    for (const auto& c : cases) {
        PlayerDisplay display(".");
        float elapsed = c.elapsed;
        display.Draw("Playing", elapsed, c.total, "");
        const Surface& s = display.surface();
        EXPECT_EQ(elapsed, c.heldElapsed) << c.elapsed << '/' << c.total;
        EXPECT_EQ(s.pixel(c.lastFilled, 42), kBlack) << c.elapsed << '/' << c.total;
        if (c.lastFilled + 1 < PlayerDisplay::kWidth) {
            EXPECT_EQ(s.pixel(c.lastFilled + 1, 42), kGreen) << c.elapsed << '/' << c.total;
        }
        // The outline from (4, 40) to (329, 44).
        EXPECT_EQ(s.pixel(300, 40), kBlack);
        EXPECT_EQ(s.pixel(300, 44), kBlack);
        EXPECT_EQ(s.pixel(329, 42), kBlack);
        EXPECT_EQ(s.pixel(4, 42), kBlack);
        EXPECT_EQ(s.pixel(300, 39), kGreen);
        EXPECT_EQ(s.pixel(300, 45), kGreen);
        EXPECT_EQ(s.pixel(3, 42), kGreen);
    }
}

TEST(PlayerDisplay, TextsSitWhereTheyBelong) {
    PlayerDisplay display(".");
    float elapsed = 12.3f;
    display.Draw("Stop", elapsed, 45.07f, "/songs/a.ovs");
    const Surface& s = display.surface();
    // Status at the left of the first row, times ending at the right edge.
    EXPECT_TRUE(inked(s, 0, 4, 0, 16));
    EXPECT_TRUE(inked(s, PlayerDisplay::kWidth - 6, PlayerDisplay::kWidth, 0, 16));
    EXPECT_FALSE(inked(s, 100, 180, 0, 16));
    // The path on the second row, from the left.
    EXPECT_TRUE(inked(s, 0, 6, 20, 36));
    EXPECT_FALSE(inked(s, 0, PlayerDisplay::kWidth, 17, 20));
}

TEST(PlayerDisplay, TimesFollowThePattern) {
    EXPECT_EQ(PlayerTimesText(12.3f, 45.07f, "."), "0012.30 / 0045.07");
    EXPECT_EQ(PlayerTimesText(0, 0, "."), "0000.00 / 0000.00");
    EXPECT_EQ(PlayerTimesText(12.3f, 10000.5f, ","), "0012,30 / 10000,50");
}

}  // namespace
}  // namespace orvane
