/*
 * Draws the Composer window one frame at a time. ComposePanelTexts first turns the input into the
 * panel's strings. The frame is then composed on the off-screen picDummy_, either step by step
 * (composePlain) or from the cached screen::Layers (composeFromLayers). finishOnWindow copies it
 * to the window and draws the buttons, the section cue and the cross-hair on the window itself.
 * The first frame always takes the plain path, because panelFontSet_ starts false. Both paths move
 * MarkerAngle on by one easing step per frame.
 */
#include "composer/screen/composer_screen.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "composer/screen/screen_layers.h"
#include "platform/number_text.h"

namespace orvane {

using namespace screen;

namespace {

// The pictures are opaque; held as the surfaces' own format they copy fastest.
QImage LoadPicture(const char* path) {
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Aggregate initialisation fills Pictures in declaration order, so this order must match the
// members that picMisc reads as centre, lamps and buttons.
Pictures LoadPictures() {
    return {LoadPicture(":/composer/centre.png"), LoadPicture(":/composer/lamps.png"),
            LoadPicture(":/composer/buttons.png")};
}

}  // namespace

std::string TempoText(int tempo) {
    // Negative numbers carry their own minus sign, so only the others get the leading blank: 120
    // gives " 120" and -5 gives "-5".
    std::string text = tempo < 0 ? "" : " ";
    text += std::to_string(tempo);
    return text;
}

PanelTexts ComposePanelTexts(const ComposerScreenInput& input) {
    PanelTexts texts;
    // An index outside 0..kChordCount-1 leaves the chord text empty instead of reading past
    // ChordNames.
    if (input.CurrentChord >= 0 && input.CurrentChord < kChordCount) {
        texts.chord = input.ChordNames[input.CurrentChord];
    }
    texts.tempo = TempoText(input.Tempo);
    texts.pattern = input.PatternName;
    texts.count = FormatTimeText(input.ElapsedSeconds, input.DecimalPoint);
    return texts;
}

double ClockSeededRandom() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // XOR-ing the upper 32 bits into the lower ones keeps the whole tick count in the seed. The
    // generator is made anew on every call, so each call returns the first draw of a fresh
    // sequence.
    std::minstd_rand generator(static_cast<std::uint32_t>(ticks ^ (ticks >> 32)));
    // Adding one to max - min makes the result stay below 1: the largest draw gives
    // (max-min)/(max-min+1).
    const auto span = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1;
    return (generator() - std::minstd_rand::min()) / span;
}

// layers_ is given pictures_, which is declared and therefore initialised before it. The Layers
// constructor builds the layers that do not depend on the names.
ComposerScreen::ComposerScreen(RandomSource random)
    : random_(std::move(random)),
      pictures_(LoadPictures()),
      layers_(std::make_unique<Layers>(pictures_)) {}

// Defaulted here, where Layers is a complete type, so that the unique_ptr can destroy it.
ComposerScreen::~ComposerScreen() = default;

void ComposerScreen::Prepare(const ChordNameList& chordNames) {
    layers_->useNames(chordNames);
}

const QImage& ComposerScreen::picMisc(int index) const {
    switch (index) {
        case 0:
            return pictures_.centre;
        case 2:
            return pictures_.lamps;
        case 3:
            return pictures_.buttons;
        // Index 1, like any other unlisted index, gets the empty none_ image.
        default:
            return none_;
    }
}

void ComposerScreen::DrawComposerScreen(const ComposerScreenInput& input, Surface& window) {
    const PanelTexts texts = ComposePanelTexts(input);
    const bool plain = plainDrawing_ || !panelFontSet_;
    if (plain) {
        composePlain(input, texts);
    } else {
        composeFromLayers(input, texts);
    }
    // Set after either path, so every later frame is composed from layers unless plain drawing is
    // switched on.
    panelFontSet_ = true;
    finishOnWindow(input, window, plain);
}

void ComposerScreen::composePlain(const ComposerScreenInput& input, const PanelTexts& texts) {
    Surface& pic = picDummy_;
    DrawPadBackground(pic, pictures_);
    DrawPitchRing(pic, PitchBand(input.PointerDistance));
    DrawCrossHair(pic, input.PointerX, input.PointerY);
    DrawSpokesAndNames(pic, input.ChordNames);
    DrawPointerLine(pic, input.PointerAngle);
    // The eased angle is stored, so the next frame eases on from where this one drew the marker.
    MarkerAngle = EaseMarker(MarkerAngle, input.CurrentChord);
    DrawMarker(pic, MarkerAngle);
    DrawPanelBox(pic);
    DrawChordLabel(pic);
    DrawCurrentChordName(pic, texts.chord, random_());
    DrawHighlights(pic, RecommendedChords(input.CurrentChord));
    drawPanelValues(input, texts, true);
}

void ComposerScreen::composeFromLayers(const ComposerScreenInput& input, const PanelTexts& texts) {
    Surface& pic = picDummy_;
    layers_->composePad(pic, input.ChordNames, PitchBand(input.PointerDistance), input.PointerX,
                        input.PointerY);
    DrawPointerLine(pic, input.PointerAngle);
    MarkerAngle = EaseMarker(MarkerAngle, input.CurrentChord);
    DrawMarker(pic, MarkerAngle);
    layers_->composePanel(pic, RecommendedChords(input.CurrentChord));
    // Drawing the layer images sets no colour or font, so the chord name's black and panel font
    // are set here before it is printed.
    pic.setForeColor(kBlack);
    pic.setFontName(kPanelFont);
    DrawCurrentChordName(pic, texts.chord, random_());
    drawPanelValues(input, texts, false);
}

// The labels are part of the panel's layer; a plain frame prints each before its value.
void ComposerScreen::drawPanelValues(const ComposerScreenInput& input, const PanelTexts& texts,
                                     bool withLabels) {
    // The order tempo, pattern, count must match kPanelLines, since values[i] is printed on line
    // i.
    const std::array<const std::string*, kPanelLines.size()> values{&texts.tempo, &texts.pattern,
                                                                    &texts.count};
    for (std::size_t i = 0; i < kPanelLines.size(); ++i) {
        if (withLabels) DrawPanelLabel(picDummy_, kPanelLines[i]);
        DrawPanelValue(picDummy_, kPanelLines[i], *values[i]);
    }
    DrawLamps(picDummy_, pictures_, {input.MidiIsOpen, input.Recording, input.Playing});
}

void ComposerScreen::finishOnWindow(const ComposerScreenInput& input, Surface& window, bool plain) {
    // The whole frame goes to the window in one copy. The buttons and the cross-hair are then
    // drawn on the window only.
    window.copyFrom(picDummy_, 0, 0, kWindowWidth, kWindowHeight, 0, 0);
    if (plain) {
        DrawButtons(window, pictures_, input.HoverButton);
    } else {
        layers_->composeButtons(window, input.HoverButton);
    }
    if (!input.SectionText.empty()) DrawSectionCue(window, input.SectionText, input.SectionWaits);
    DrawCrossHair(window, input.PointerX, input.PointerY);
}

}  // namespace orvane
