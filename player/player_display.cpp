/*
 * Redraws the whole display on each Draw: it clears, prints the status at the top left and the
 * times right-aligned on the same row, prints the path on the second row, then draws the progress
 * bar.
 */
#include "player/player_display.h"

#include <algorithm>

#include "platform/number_text.h"

namespace orvane {
namespace {

constexpr Rgb kBlack{0, 0, 0};

}  // namespace

PlayerDisplay::PlayerDisplay(std::string decimalPoint)
    : surface_(kWidth, kHeight, kBackground), decimalPoint_(std::move(decimalPoint)) {
    surface_.setFont("Arial", 9.75, true);
    surface_.setForeColor(kBlack);
}

void PlayerDisplay::Draw(const std::string& status, float& playElapsed, float total,
                         const std::string& songPath) {
    constexpr float w = kWidth;
    surface_.clear();
    surface_.setCurrent(0, 0);
    surface_.print(status);
    const std::string times = PlayerTimesText(playElapsed, total, decimalPoint_);
    // Right-aligns the times by starting them one text width to the left of the right edge.
    surface_.setCurrent(w - static_cast<float>(surface_.textWidth(times)), 0);
    surface_.print(times);
    surface_.setCurrent(0, 20);
    surface_.print(songPath);
    const float ratio = ProgressRatio(playElapsed, total);
    // The ratio and the printed times use the unclamped value; the clamp shows only in later
    // drawings.
    if (playElapsed > total) playElapsed = total;
    surface_.box(4, 40, w - 4, 44, kBlack);
    // At ratio 1 the fill runs 4 pixels past the outline, to the right edge.
    surface_.filledBox(4, 40, (w - 4) * ratio + 4, 44, kBlack);
}

std::string PlayerTimesText(float elapsed, float total, std::string_view decimalPoint) {
    return FormatTimeText(elapsed, decimalPoint) + " / " + FormatTimeText(total, decimalPoint);
}

float ProgressRatio(float elapsed, float total) {
    // The negated test also sends zero, negative and NaN totals to 0.
    if (!(total > 0)) return 0;
    return std::min(elapsed / total, 1.0f);
}

}  // namespace orvane
