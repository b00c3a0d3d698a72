#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "composer/screen/screen_steps.h"

namespace orvane::screen {

// The parts of the screen that change seldom, drawn once by the same steps as
// a plain frame and copied into every frame. What is drawn over a layer in the
// plain order is drawn over the copy; what the plain order draws under a layer
// (the pitch ring and the cross-hair lie under the spokes and the names) is
// drawn over the copy and the spokes are put back on top. Where the ring or the
// cross-hair would lie under a name's anti-aliased pixels, the name is drawn
// again over a copy taken without names, so every pixel stays as a plain frame
// has it. The chord names are drawn in the panel font; the very first frame,
// which still has the picture's initial font, is not composed from layers.
class Layers {
  public:
    explicit Layers(const Pictures& pictures);
    Layers(const Layers&) = delete;
    Layers& operator=(const Layers&) = delete;

    // Builds the layers that depend on the names, unless they are built already.
    void useNames(const ChordNameList& names);

    // The pad of a frame up to its spokes and names: background, pitch ring
    // for `band`, cross-hair at (x, y) in the foreground colour, spokes and names.
    void composePad(Surface& pic, const ChordNameList& names, int band, int x, int y);
    // The panel box with the chord label, the highlights of `recommended`
    // (on the panel and on the pad) and the three panel labels.
    void composePanel(Surface& pic, std::uint8_t recommended);
    // The six buttons and their labels, leaving the window's font and colour
    // as the plain drawing leaves them.
    void composeButtons(Surface& window, int hoverButton);

  private:
    struct Pad {
        QImage withNames;
        std::array<QImage, kChordCount> underNames;  // each name's area as it is before the names
        bool hasRing = false;
    };
    struct Panel {
        QImage columns;        // the panel, right of the pad
        QImage padHighlights;  // opaque where a highlight lies on the pad
        QRect padRect;         // where padHighlights lies on the pad
    };

    void measureNames();
    std::vector<bool> inkedArea(int i);
    bool spokesCross(int i, const std::vector<bool>& area);
    const Pad& padFor(int band);
    Pad buildPad(std::optional<int> band);
    void startPad(std::optional<int> band);
    bool ringTouchesNames(int band) const;
    std::uint8_t namesNear(const QRect& area) const;
    void putSpokesBackOnRing(Surface& pic, int band) const;
    void drawPlainPad(Surface& pic, int band, int x, int y) const;
    const Panel& panelFor(std::uint8_t recommended);
    const QImage& buttonColumn(int hoverButton);

    const Pictures& pictures_;
    Surface scratch_{kWindowWidth, kWindowHeight};

    std::optional<ChordNameList> names_;
    Pad plainPad_;                   // no ring: it is drawn on the copy
    std::map<int, Pad> ringedPads_;  // bands whose ring reaches a name
    QImage spokes_;                  // every spoke pixel opaque
    QImage spokesBesideNames_;       // the same, transparent under the names
    std::vector<bool> nameMask_;     // pad pixels that a name may change
    std::array<QRect, kChordCount> nameRects_{};
    double nameInner_ = 0, nameOuter_ = 0;  // radii of the names' pixels
    bool spokesCrossNames_ = false;         // a spoke drawn after a name lies on it

    std::map<std::uint8_t, Panel> panels_;
    std::map<int, QImage> buttonColumns_;
};

}  // namespace orvane::screen
