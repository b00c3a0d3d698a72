#pragma once

// Where the parts of the Composer window lie, in window pixels: the engine
// finds by these what the pointer is on, the screen draws its parts there.
namespace orvane {

inline constexpr int kWindowWidth = 600;
inline constexpr int kWindowHeight = 400;

// Columns 0..kPadWidth-1 are the pad; the side panel covers the rest.
inline constexpr int kPadWidth = 400;
// The pad's centre, on both axes.
inline constexpr int kPadCentre = 200;

// The side panel's buttons, one under the other, numbered 1.. from the top.
inline constexpr int kButtonCount = 6;
inline constexpr int kButtonLeft = 512;
inline constexpr int kButtonWidth = 88;
inline constexpr int kButtonHeight = 32;
inline constexpr int kButtonsTop = 200;
inline constexpr int kButtonsBottom = kButtonsTop + kButtonCount * kButtonHeight;

// The top of button k = 1..kButtonCount.
constexpr int ButtonTop(int k) {
    return kButtonsTop + (k - 1) * kButtonHeight;
}

}  // namespace orvane
