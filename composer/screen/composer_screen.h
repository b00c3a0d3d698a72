#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "composer/screen/screen_steps.h"
#include "platform/surface.h"

namespace orvane {

// What the Composer's screen shows, as the Composer's fields hold it.
struct ComposerScreenInput {
    int PointerX = 0;
    int PointerY = 0;
    int PointerDistance = 0;
    float PointerAngle = 0.0f;  // radians
    int CurrentChord = 0;
    screen::ChordNameList ChordNames{};
    std::string PatternName;  // PatternNames[PatternIndex]
    int Tempo = 0;
    float ElapsedSeconds = 0.0f;
    bool Playing = false;
    bool Recording = false;
    int HoverButton = 0;  // 1..6, or 0 for none
    bool MidiIsOpen = false;
    std::string DecimalPoint = ".";
    // The section armed, coming or playing, as printed left of the buttons;
    // empty: none, and nothing is printed.
    std::string SectionText;
    bool SectionWaits = false;  // armed or coming, not playing yet
};

// The texts of the side panel, as they are printed.
struct PanelTexts {
    std::string chord;
    std::string tempo;
    std::string pattern;
    std::string count;
};

// A number as the panel prints it: a blank where a plus sign would be, then the digits.
std::string TempoText(int tempo);
PanelTexts ComposePanelTexts(const ComposerScreenInput& input);

// One pseudo-random number in [0, 1) per call.
using RandomSource = std::function<double()>;
// Reseeds a generator from the clock and draws one number from it.
double ClockSeededRandom();

namespace screen {
class Layers;
}

// The Composer window's screen: composes a frame on `picDummy`, copies it to
// the window in one piece and finishes the buttons and the cross-hair on the
// window. Refreshing the window is the caller's part. Only the first frame and
// frames with the plain drawing switched on are drawn step by step; the others
// are composed from cached layers into the very same pixels, so that a frame
// costs well under a millisecond.
class ComposerScreen {
  public:
    explicit ComposerScreen(RandomSource random = ClockSeededRandom);
    ~ComposerScreen();
    ComposerScreen(const ComposerScreen&) = delete;
    ComposerScreen& operator=(const ComposerScreen&) = delete;

    // Draws one whole frame on `window` (kWindowWidth x kWindowHeight) and moves the marker one
    // frame's way towards the chord in force.
    void DrawComposerScreen(const ComposerScreenInput& input, Surface& window);

    // Builds the layers that depend on the chord names now rather than at the
    // second frame (about 10 ms), for a window to call while it loads.
    void Prepare(const screen::ChordNameList& chordNames);

    // Draws every step of every frame anew: slow, but the measure of the cached frames.
    void setPlainDrawing(bool plain) { plainDrawing_ = plain; }

    const Surface& picDummy() const { return picDummy_; }
    // 0: the pad's centre; 2: the lamp sheet; 3: the button sheet.
    const QImage& picMisc(int index) const;

    // The angle in whole degrees at which the marker was drawn last.
    int MarkerAngle = 0;

  private:
    void composePlain(const ComposerScreenInput& input, const PanelTexts& texts);
    void composeFromLayers(const ComposerScreenInput& input, const PanelTexts& texts);
    void drawPanelValues(const ComposerScreenInput& input, const PanelTexts& texts,
                         bool withLabels);
    void finishOnWindow(const ComposerScreenInput& input, Surface& window, bool plain);

    RandomSource random_;
    screen::Pictures pictures_;
    QImage none_;
    Surface picDummy_{kWindowWidth, kWindowHeight};
    std::unique_ptr<screen::Layers> layers_;
    bool plainDrawing_ = false;
    // Until the panel font is first set, the names print in the picture's
    // initial font, the surface's own ("Arial" 8.25).
    bool panelFontSet_ = false;
};

}  // namespace orvane
