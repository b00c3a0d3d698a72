#pragma once

#include <string>
#include <string_view>

#include "platform/surface.h"

namespace orvane {

// The Player's display: status word, elapsed and total time, the song's path
// and a progress bar, on a picture of its own.
class PlayerDisplay {
  public:
    static constexpr int kWidth = 333;
    static constexpr int kHeight = 53;
    static constexpr Rgb kBackground{143, 176, 143};

    explicit PlayerDisplay(std::string decimalPoint);

    // Draws everything anew. `playElapsed` is held to `total` once the times
    // are printed, so the drawing after the end shows the elapsed time equal
    // to the total.
    void Draw(const std::string& status, float& playElapsed, float total,
              const std::string& songPath);

    const Surface& surface() const { return surface_; }

  private:
    Surface surface_;
    std::string decimalPoint_;
};

// "0012.30 / 0045.07": elapsed and total seconds by the time pattern.
std::string PlayerTimesText(float elapsed, float total, std::string_view decimalPoint);

// How much of the bar is filled: elapsed / total, at most 1; 0 without a total.
float ProgressRatio(float elapsed, float total);

}  // namespace orvane
