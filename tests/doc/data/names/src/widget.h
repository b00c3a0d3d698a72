#pragma once

// A tree of one file for the check of the names a page quotes.
namespace fixture {

inline constexpr int kSize = 4;
inline constexpr const char* kZoomKey = "[VIEW] ZOOM";
inline constexpr const char* kFastOption = "--fast";

class Widget {
  public:
    void draw();
};

}  // namespace fixture
