/*
 * Builds and caches the pieces a layered frame is pasted from: a transparent spoke layer, pad
 * pictures for the current names (one without a ring, plus one per ring band that reaches a name),
 * a panel per set of recommended chords, and a button column per hovered button. Each piece is
 * drawn on the one scratch_ surface by the plain frame's own drawing steps and copied out. Pixels
 * left in kUntouched mark where a step drew nothing. composePad, composePanel and composeButtons
 * paste these pieces. composePad redraws the names near the cross-hair, and falls back to drawing
 * the whole pad plainly when a spoke lies over a name.
 */
#include "composer/screen/screen_layers.h"

#include <algorithm>
#include <cmath>

namespace orvane::screen {
namespace {

// A colour that no drawn line has: pixels still in it were not drawn on.
constexpr Rgb kUntouched{1, 2, 3};
const QRect kPadArea(0, 0, kPadWidth, kWindowHeight);
const QRect kButtonArea(kButtonLeft, kButtonsTop, kButtonWidth, kButtonsBottom - kButtonsTop);
// Any pixel of the cross-hair at (x, y) lies in this box.
QRect CrossBox(int x, int y) {
    return QRect(x - kCrossArm - 1, y - kCrossArm - 1, 2 * kCrossArm + 3, 2 * kCrossArm + 3);
}

QRgb ToQRgb(Rgb c) {
    return qRgb(c.r, c.g, c.b);
}

const QRgb* Row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

// Opaque where the pad of `drawn` differs from the colour it was cleared to.
QImage OpaqueWhereDrawn(const QImage& drawn, Rgb cleared) {
    QImage layer(kPadArea.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QRgb background = ToQRgb(cleared);
    for (int y = 0; y < kPadArea.height(); ++y) {
        const QRgb* in = Row(drawn, y);
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < kPadArea.width(); ++x) {
            // Alpha is forced to opaque on both sides, so only the colour is compared. Pixels
            // still in the cleared colour stay transparent, and only the pad area of `drawn` is
            // scanned.
            if ((in[x] | 0xff000000u) != background) out[x] = in[x] | 0xff000000u;
        }
    }
    return layer;
}

QRect OpaqueBounds(const QImage& layer) {
    // Stays an empty QRect when no pixel is opaque; composePanel checks for that before blending.
    QRect bounds;
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* row = Row(layer, y);
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(row[x]) != 0) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

void Blend(Surface& target, const QImage& layer, const QRect& area) {
    // Clipped to the pad, so a cross box partly off the pad blends only where it overlaps.
    const QRect r = area & kPadArea;
    if (!r.isEmpty()) target.blendImage(layer, r.x(), r.y(), r.width(), r.height(), r.x(), r.y());
}

template <typename F>
void ForEachChord(std::uint8_t chords, F f) {
    for (int i = 0; i < kChordCount; ++i) {
        // Bit i stands for chord i; f is called in ascending chord order.
        if (chords & (1u << i)) f(i);
    }
}

}  // namespace

// Everything that does not depend on the names is built here, so that a
// performance never waits for a layer.
Layers::Layers(const Pictures& pictures) : pictures_(pictures) {
    scratch_.setBackColor(kUntouched);
    scratch_.clear();
    for (int i = 0; i < kChordCount; ++i) {
        DrawNameSpoke(scratch_, i);
        DrawDarkSpoke(scratch_, i);
    }
    // Both spoke kinds of every chord are drawn on kUntouched, so spokes_ is opaque exactly where
    // some spoke drew.
    spokes_ = OpaqueWhereDrawn(scratch_.image(), kUntouched);
    // Every chord's recommendation set and every hover state 0..kButtonCount (0: none) are built
    // here, so panelFor and buttonColumn only look up during a performance.
    for (int chord = 0; chord < kChordCount; ++chord) panelFor(RecommendedChords(chord));
    for (int k = 0; k <= kButtonCount; ++k) buttonColumn(k);
}

void Layers::useNames(const ChordNameList& names) {
    // An empty optional never equals the names, so the first call always builds.
    if (names_ == names) return;
    names_ = names;
    // Ringed pads were drawn with the old names, so they are dropped and rebuilt on demand.
    ringedPads_.clear();
    measureNames();
    plainPad_ = buildPad(std::nullopt);
    // Prebuilds the bands 0, 10, 20 and so on up to the outermost name radius. Bands that miss the
    // names share plainPad_; other bands are built on first use.
    for (int band = 0; band <= nameOuter_; band += 10) padFor(band);
}

// The pad pixels that name i may change: those it inks, and one pixel round
// them for coverage too faint to show on black.
std::vector<bool> Layers::inkedArea(int i) {
    // On a black background any non-black pixel is the name's ink.
    scratch_.setBackColor(kBlack);
    scratch_.clear();
    scratch_.setFontName(kPanelFont);
    DrawSpokeName(scratch_, i, *names_);
    const QImage& drawn = scratch_.image();
    std::vector<bool> area(kPadWidth * kWindowHeight, false);
    for (int y = 0; y < kWindowHeight; ++y) {
        const QRgb* row = Row(drawn, y);
        for (int x = 0; x < kPadWidth; ++x) {
            if (row[x] == ToQRgb(kBlack)) continue;
            // Marks the 3x3 neighbourhood of each inked pixel, clamped to the pad's edges.
            for (int ny = std::max(0, y - 1); ny <= std::min(kWindowHeight - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(kPadWidth - 1, x + 1); ++nx) {
                    area[ny * kPadWidth + nx] = true;
                }
            }
        }
    }
    return area;
}

// Whether a spoke drawn after name i in a plain frame lies in its area.
bool Layers::spokesCross(int i, const std::vector<bool>& area) {
    scratch_.setBackColor(kUntouched);
    scratch_.clear();
    for (int j = 0; j < kChordCount; ++j) {
        // Only the spokes that a plain frame draws after name i are drawn: name spokes of later
        // chords and dark spokes of chord i onwards.
        if (j > i) DrawNameSpoke(scratch_, j);
        if (j >= i) DrawDarkSpoke(scratch_, j);
    }
    const QImage& later = scratch_.image();
    for (int k = 0; k < static_cast<int>(area.size()); ++k) {
        if (area[k] && Row(later, k / kPadWidth)[k % kPadWidth] != ToQRgb(kUntouched)) return true;
    }
    return false;
}

void Layers::measureNames() {
    nameMask_.assign(kPadWidth * kWindowHeight, false);
    // Starting inner at kWindowWidth and outer at 0 lets the first inked pixel set both. If no
    // name inks anything, inner stays above outer and ringTouchesNames is false for every band.
    nameInner_ = kWindowWidth;
    nameOuter_ = 0;
    spokesCrossNames_ = false;
    for (int i = 0; i < kChordCount; ++i) {
        const std::vector<bool> area = inkedArea(i);
        QRect rect;
        for (int k = 0; k < static_cast<int>(area.size()); ++k) {
            if (!area[k]) continue;
            const int x = k % kPadWidth, y = k / kPadWidth;
            nameMask_[k] = true;
            rect |= QRect(x, y, 1, 1);
            // Radius from the pad centre, which uses kPadCentre for both x and y.
            const double r = std::hypot(x - kPadCentre, y - kPadCentre);
            nameInner_ = std::min(nameInner_, r);
            nameOuter_ = std::max(nameOuter_, r);
        }
        nameRects_[i] = rect;
        spokesCrossNames_ = spokesCrossNames_ || spokesCross(i, area);
    }
    spokesBesideNames_ = spokes_;
    for (int k = 0; k < static_cast<int>(nameMask_.size()); ++k) {
        // A zero pixel is fully transparent, so the spokes vanish from this layer wherever a name
        // may change pixels.
        if (nameMask_[k]) spokesBesideNames_.setPixel(k % kPadWidth, k / kPadWidth, 0);
    }
}

void Layers::startPad(std::optional<int> band) {
    scratch_.setBackColor(kWhite);
    DrawPadBackground(scratch_, pictures_);
    if (band) DrawPitchRing(scratch_, *band);
}

Layers::Pad Layers::buildPad(std::optional<int> band) {
    Pad pad;
    pad.hasRing = band.has_value();
    startPad(band);
    for (int i = 0; i < kChordCount; ++i) {
        DrawNameSpoke(scratch_, i);
        DrawDarkSpoke(scratch_, i);
    }
    // Each name's rectangle is taken with spokes but before any name is drawn, so a name can later
    // be redrawn over it alone.
    for (int i = 0; i < kChordCount; ++i) pad.underNames[i] = scratch_.image().copy(nameRects_[i]);
    startPad(band);
    scratch_.setFontName(kPanelFont);
    DrawSpokesAndNames(scratch_, *names_);
    pad.withNames = scratch_.image().copy(kPadArea);
    return pad;
}

bool Layers::ringTouchesNames(int band) const {
    // The ring's pixels lie within a pixel or so of its radii band + 4 .. band + 6.
    return band + 2 <= nameOuter_ && band + 8 >= nameInner_;
}

const Layers::Pad& Layers::padFor(int band) {
    // plainPad_ has no ring; composePad draws the ring over it itself.
    if (!ringTouchesNames(band)) return plainPad_;
    auto it = ringedPads_.find(band);
    if (it == ringedPads_.end()) it = ringedPads_.emplace(band, buildPad(band)).first;
    return it->second;
}

// The names whose area meets `area`, and those whose area meets theirs.
std::uint8_t Layers::namesNear(const QRect& area) const {
    std::uint8_t near = 0;
    for (int i = 0; i < kChordCount; ++i) {
        if (nameRects_[i].intersects(area)) near |= 1u << i;
    }
    // Pasting underNames[i] erases any overlapping name's pixels, so names whose rectangles meet a
    // chosen one are added too, repeatedly, until none joins.
    for (bool grown = near != 0; grown;) {
        grown = false;
        for (int i = 0; i < kChordCount; ++i) {
            for (int j = 0; j < kChordCount; ++j) {
                const bool joins = (near & (1u << j)) && !(near & (1u << i)) &&
                                   nameRects_[i].intersects(nameRects_[j]);
                if (joins) {
                    near |= 1u << i;
                    grown = true;
                }
            }
        }
    }
    return near;
}

// The ring is drawn over the spokes; where it crosses one, the spoke goes back on top.
void Layers::putSpokesBackOnRing(Surface& pic, int band) const {
    const double r = band + 5;
    if (r < 40 - 8 || r > 212 + 8) return;
    for (int i = 0; i < kChordCount; ++i) {
        for (double a : {double(NameSpokeAngle(i)), double(DarkSpokeAngle(i))}) {
            // The point where the ring's middle circle crosses each spoke angle. The 15x15 box
            // around it takes back the spoke pixels; the layer is transparent under names, so it
            // never paints over a name.
            const int x = static_cast<int>(std::lround(kPadCentre + r * std::cos(a)));
            const int y = static_cast<int>(std::lround(kPadCentre + r * std::sin(a)));
            Blend(pic, spokesBesideNames_, QRect(x - 7, y - 7, 15, 15));
        }
    }
}

void Layers::drawPlainPad(Surface& pic, int band, int x, int y) const {
    DrawPadBackground(pic, pictures_);
    DrawPitchRing(pic, band);
    DrawCrossHair(pic, x, y);
    DrawSpokesAndNames(pic, *names_);
}

void Layers::composePad(Surface& pic, const ChordNameList& names, int band, int x, int y) {
    useNames(names);
    const Pad& pad = padFor(band);
    const QRect cross = CrossBox(x, y) & kPadArea;
    // The cross-hair lies under the names in the plain order, so names near its box must be drawn
    // again over it.
    const std::uint8_t redrawn = cross.isEmpty() ? 0 : namesNear(cross);
    // Redrawing such a name would put it above a spoke that a plain frame draws over it, so the
    // whole pad is drawn the plain way instead.
    if (redrawn && spokesCrossNames_) {
        drawPlainPad(pic, band, x, y);
        return;
    }
    pic.drawImage(pad.withNames, 0, 0, kPadWidth, kWindowHeight, 0, 0);
    ForEachChord(redrawn, [&](int i) {
        const QRect& r = nameRects_[i];
        // Restores the redrawn names' rectangles to the picture without names before the
        // cross-hair goes on.
        pic.drawImage(pad.underNames[i], 0, 0, r.width(), r.height(), r.x(), r.y());
    });
    if (!pad.hasRing) {
        DrawPitchRing(pic, band);
        putSpokesBackOnRing(pic, band);
    }
    DrawCrossHair(pic, x, y);
    // Spokes go back over the cross-hair, except under the names.
    Blend(pic, spokesBesideNames_, cross);
    // The full spokes are blended first and the names drawn after, keeping the plain order inside
    // those rectangles.
    ForEachChord(redrawn, [&](int i) { Blend(pic, spokes_, nameRects_[i]); });
    ForEachChord(redrawn, [&](int i) { DrawSpokeName(pic, i, names); });
}

const Layers::Panel& Layers::panelFor(std::uint8_t recommended) {
    auto it = panels_.find(recommended);
    if (it != panels_.end()) return it->second;
    Panel panel;
    scratch_.setBackColor(kWhite);
    scratch_.clear();
    DrawPanelBox(scratch_);
    DrawChordLabel(scratch_);
    DrawHighlights(scratch_, recommended);
    for (const PanelLine& line : kPanelLines) DrawPanelLabel(scratch_, line);
    // Only the part right of the pad is kept; the highlights that fall on the pad are taken by the
    // second drawing below.
    panel.columns = scratch_.image().copy(kPadWidth, 0, kWindowWidth - kPadWidth, kWindowHeight);
    scratch_.setBackColor(kUntouched);
    scratch_.clear();
    DrawHighlights(scratch_, recommended);
    const QImage highlights = OpaqueWhereDrawn(scratch_.image(), kUntouched);
    panel.padRect = OpaqueBounds(highlights);
    panel.padHighlights = highlights.copy(panel.padRect);
    return panels_.emplace(recommended, std::move(panel)).first->second;
}

void Layers::composePanel(Surface& pic, std::uint8_t recommended) {
    const Panel& panel = panelFor(recommended);
    pic.drawImage(panel.columns, 0, 0, kWindowWidth - kPadWidth, kWindowHeight, kPadWidth, 0);
    const QRect& r = panel.padRect;
    if (!r.isEmpty())
        pic.blendImage(panel.padHighlights, 0, 0, r.width(), r.height(), r.x(), r.y());
}

const QImage& Layers::buttonColumn(int hoverButton) {
    // Any out-of-range hover, such as -1 or 7, shares the no-hover column 0.
    const int key = hoverButton >= 1 && hoverButton <= kButtonCount ? hoverButton : 0;
    auto it = buttonColumns_.find(key);
    if (it != buttonColumns_.end()) return it->second;
    scratch_.setBackColor(kWhite);
    scratch_.clear();
    DrawButtons(scratch_, pictures_, key);
    return buttonColumns_.emplace(key, scratch_.image().copy(kButtonArea)).first->second;
}

void Layers::composeButtons(Surface& window, int hoverButton) {
    window.drawImage(buttonColumn(hoverButton), 0, 0, kButtonArea.width(), kButtonArea.height(),
                     kButtonArea.x(), kButtonArea.y());
    // Pasting the image sets no text state, so the font and colour DrawButtons would leave on the
    // window are set by hand.
    window.setFontName(kButtonFont);
    window.setFontSize(kButtonFontSize);
    window.setForeColor(kBlack);
}

}  // namespace orvane::screen
