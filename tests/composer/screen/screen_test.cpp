/*
 * Tests the composer screen by drawing ComposerScreenInput frames into a 600 by 400 window and
 * checking pixels of the window and of the screen's picture (picDummy). The Screen helper bundles
 * a ComposerScreen, a window and a random source that replays given numbers, so chord-name shades
 * are repeatable. Most tests draw twice and check the second frame, because the first frame uses
 * the picture's initial font, as the Names test shows. The cache tests drive a plain-drawing
 * screen and a layered one through the same several hundred frames and require identical pictures,
 * windows and marker angles.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "composer/screen/composer_screen.h"
#include "tests/support/colours.h"

namespace orvane {

namespace {

// Index 6 is "Bm(b5)", which the texts test expects as the chord text for CurrentChord 6.
const screen::ChordNameList kNames{"C", "Dm", "Em", "F", "G", "Am", "Bm(b5)"};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
// The pitch ring draws its outer and inner circles in this blue and its middle circle in red, as
// RingAlone repeats.
constexpr Rgb kRingBlue{128, 128, 255};
constexpr Rgb kRingRed{255, 0, 0};

// The chords' places on the ring in whole degrees, as the highlights use them.
constexpr int kChordDegrees[7] = {-90, -39, 13, 64, 116, 167, 219};

Rgb Pixel(const QImage& image, int x, int y) {
    return test::PixelAt(image, x, y);
}

// Whether `color` lies on the pixel nearest to the point at `radius` from
// the pad's centre in the direction `degrees` (turned into radians with 3.14,
// as the screen does) or on one of its eight neighbours.
bool ColorNear(const QImage& image, double radius, double degrees, Rgb color) {
    // Uses 3.14 rather than pi so the rounding matches the screen's. Example: radius 197 at -90
    // degrees gives a = -1.57, x = 200 + 0.16, rounded to 200, and y = 200 - 196.99994, rounded to
    // 3.
    const double a = degrees * 3.14 / 180.0;
    const int x = static_cast<int>(std::lround(200 + radius * std::cos(a)));
    const int y = static_cast<int>(std::lround(200 + radius * std::sin(a)));
    // The 3 by 3 search absorbs a pixel of rounding difference between this point and where the
    // screen drew.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (Pixel(image, x + dx, y + dy) == color) return true;
        }
    }
    return false;
}

// Baseline frame with the pointer on the pad's centre (200, 200); every other field keeps its
// default.
ComposerScreenInput QuietInput() {
    ComposerScreenInput in;
    in.ChordNames = kNames;
    in.PatternName = "Standard";
    in.Tempo = 120;
    in.PointerX = 200;
    in.PointerY = 200;
    return in;
}

// A screen with a window and a random source that returns the numbers it is given.
struct Screen {
    // The source returns numbers[draws % size] and counts its calls, so {0.5} yields 0.5 forever
    // and draws tells how many numbers a frame took. The vector must not be empty, and since the
    // lambda holds this, a Screen must not be copied or moved.
    explicit Screen(std::vector<double> randoms = {0.5})
        : numbers(std::move(randoms)),
          screen([this] { return numbers[draws++ % numbers.size()]; }) {}

    const QImage& draw(const ComposerScreenInput& in) {
        screen.DrawComposerScreen(in, window);
        return window.image();
    }

    std::vector<double> numbers;
    std::size_t draws = 0;
    ComposerScreen screen;
    // 600 by 400: the pad is centred at (200, 200) and the panel lies right of x = 400.
    Surface window{600, 400};
};

QImage Asset(const char* name) {
    // Converted to RGB32 so that the comparison with the built-in pictures is not thrown off by
    // the file's pixel format.
    return QImage(QString(ORVANE_ASSETS_DIR "/") + name).convertToFormat(QImage::Format_RGB32);
}

TEST(ComposerScreenPictures, AreTheArtworkBuiltIn) {
    ComposerScreen screen;
    EXPECT_EQ(screen.picMisc(0), Asset("centre.png"));
    EXPECT_EQ(screen.picMisc(2), Asset("lamps.png"));
    EXPECT_EQ(screen.picMisc(3), Asset("buttons.png"));
    EXPECT_EQ(screen.picMisc(0).size(), QSize(100, 100));
    EXPECT_EQ(screen.picMisc(2).size(), QSize(64, 96));
    EXPECT_EQ(screen.picMisc(3).size(), QSize(88, 64));
    // A fresh screen reports the marker at angle 0 before any frame is drawn.
    EXPECT_EQ(screen.MarkerAngle, 0);
}

struct TextCase {
    int tempo;
    float elapsed;
    const char* decimalPoint;
    const char* tempoText;
    const char* countText;
};

TEST(ComposerScreenTexts, TempoHasALeadingBlankAndCountFourDigitsTwoDecimals) {
    // The count is zero-padded to four integer digits with two decimals and the given decimal
    // point; 12345.67 widens to five digits rather than being cut.
    const TextCase cases[] = {
        {95, 83.2f, ".", " 95", "0083.20"},
        {120, 0.0f, ".", " 120", "0000.00"},
        {320, 83.2f, ",", " 320", "0083,20"},
        {40, 12345.67f, ".", " 40", "12345.67"},
    };
    for (const TextCase& c : cases) {
        ComposerScreenInput in = QuietInput();
        in.Tempo = c.tempo;
        in.ElapsedSeconds = c.elapsed;
        in.DecimalPoint = c.decimalPoint;
        in.CurrentChord = 6;
        in.PatternName = "Ballad";
        // ComposePanelTexts works from the input alone, with no screen or window.
        const PanelTexts texts = ComposePanelTexts(in);
        EXPECT_EQ(texts.tempo, c.tempoText);
        EXPECT_EQ(texts.count, c.countText);
        EXPECT_EQ(texts.chord, "Bm(b5)");
        EXPECT_EQ(texts.pattern, "Ballad");
    }
}

// The three circles of the pitch ring, drawn alone in order on white.
QImage RingAlone(int r4, int r6, int r5) {
    Surface sheet(600, 400);
    sheet.circle(200, 200, r4, kRingBlue);
    sheet.circle(200, 200, r6, kRingBlue);
    sheet.circle(200, 200, r5, kRingRed);
    return sheet.image();
}

struct RingCase {
    int x, y, distance;
    int r4, r6, r5;
};

// The radii follow the distance's ten-pixel band: 137 lies in 130 to 139, giving blue at 134 and
// 136 and red at 135; 140 gives 144, 146 and 145; 0 gives 4, 6 and 5.
TEST(ComposerScreenPitchRing, MarksTheTenPixelBandOfTheDistance) {
    const RingCase cases[] = {
        {200, 200, 0, 4, 6, 5},
        {337, 200, 137, 134, 136, 135},
        {200, 340, 140, 144, 146, 145},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.distance);
        Screen s;
        ComposerScreenInput in = QuietInput();
        in.PointerX = c.x;
        in.PointerY = c.y;
        in.PointerDistance = c.distance;
        // The first frame is discarded; only the second is compared.
        s.draw(in);
        const QImage& frame = s.draw(in);
        const QImage ring = RingAlone(c.r4, c.r6, c.r5);
        // Down and to the left no spoke, marker or cross-hair lies near the ring.
        // The walk is a staircase, so it cannot slip between a circle's pixels.
        int blue = 0, red = 0;
        for (int t = 2; t < 380; ++t) {
            // t = 2 gives (199, 201), t = 3 gives (198, 201), t = 4 gives (198, 202): the path
            // steps left, then down, then left, never diagonally.
            const int x = 200 - (t + 1) / 2, y = 200 + t / 2;
            const Rgb expected = Pixel(ring, x, y);
            const Rgb got = Pixel(frame, x, y);
            // Off the ring other drawing may show, but not in a ring colour; on the ring the
            // colour must match exactly.
            if (expected == kWhite) {
                EXPECT_FALSE(got == kRingRed || got == kRingBlue) << "at " << x << "," << y;
            } else {
                EXPECT_EQ(got, expected) << "at " << x << "," << y;
                blue += expected == kRingBlue;
                red += expected == kRingRed;
            }
        }
        // Guards against a walk that never crossed a circle and so checked nothing.
        EXPECT_GT(blue, 0);
        EXPECT_GT(red, 0);
    }
}

struct MarkerCase {
    const char* name;
    int from;  // the chord the marker has settled on first, or -1 for none
    int to;
    // MarkerAngle expected after each successive frame following the switch to `to`.
    std::vector<int> angles;
};

TEST(ComposerScreenMarker, EasesTowardsTheChordTheShortWayRound) {
    // From the initial 0 the marker turns towards C at -90, reported first as -14 and then as 342
    // down to 290 in shrinking steps, then jumps to 270 and stays.
    const std::vector<int> fromLoad{-14, 342, 338, 335, 332, 329, 326, 323, 320, 318,
                                    316, 314, 312, 310, 308, 306, 304, 302, 300, 298,
                                    297, 296, 295, 294, 293, 292, 291, 290, 270, 270};
    // After Em the first frame reads 0, then the marker repeats the path it takes after load.
    std::vector<int> backToC{0};
    backToC.insert(backToC.end(), fromLoad.begin(), fromLoad.end());
    const MarkerCase cases[] = {
        {"after load", -1, 0, fromLoad},
        {"C to Em", 0, 2, {283, 296, 310, 325, 341, 357, 13, 13}},
        {"Em to C", 2, 0, backToC},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        ComposerScreenInput in = QuietInput();
        in.PointerX = 260;  // pitch ring and pointer line well inside the marker
        in.PointerDistance = 60;
        in.PointerAngle = 0;
        if (c.from >= 0) {
            in.CurrentChord = c.from;
            // Sixty frames give the marker time to settle on the starting chord before the switch.
            for (int i = 0; i < 60; ++i) s.draw(in);
        }
        in.CurrentChord = c.to;
        std::vector<int> drawn;
        for (std::size_t i = 0; i < c.angles.size(); ++i) {
            s.draw(in);
            drawn.push_back(s.screen.MarkerAngle);
            // The middle of the marker is pure red, at the angle it reports.
            EXPECT_TRUE(ColorNear(s.screen.picDummy().image(), 140, drawn.back(), kRingRed))
                << "frame " << i;
        }
        EXPECT_EQ(drawn, c.angles);
    }
}

constexpr Rgb kHighlightMiddle{0, 0, 255};

TEST(ComposerScreenHighlights, ShowTheRecommendedNextChords) {
    // C and Am highlight all seven chords, Dm and F only G, G highlights C and Am, and Em and Bm
    // highlight none.
    const std::vector<int> expected[7] = {
        {0, 1, 2, 3, 4, 5, 6}, {4}, {}, {4}, {0, 5}, {0, 1, 2, 3, 4, 5, 6}, {},
    };
    for (int chord = 0; chord < 7; ++chord) {
        SCOPED_TRACE(chord);
        Screen s;
        ComposerScreenInput in = QuietInput();
        in.CurrentChord = chord;
        s.draw(in);
        const QImage& frame = s.draw(in);
        std::vector<int> highlighted;
        for (int k = 0; k < 7; ++k) {
            // Radius 197 is on the pad whichever way the chord lies.
            if (ColorNear(frame, 197, kChordDegrees[k], kHighlightMiddle)) highlighted.push_back(k);
        }
        EXPECT_EQ(highlighted, expected[chord]);
        // Em's highlight reaches over the panel's edge (x = 400) into the
        // panel, where nothing else is drawn in its colour.
        const bool emShown = chord == 0 || chord == 5;
        // Radius 210 at 13 degrees lands near (405, 247), already past the panel's edge.
        EXPECT_EQ(ColorNear(frame, 210, 13, kHighlightMiddle), emShown);
        bool pastTheEdge = false;
        // This box just right of x = 400 holds the point checked above; any pixel of the highlight
        // colour there means the highlight crossed the edge.
        for (int y = 230; y < 265; ++y) {
            for (int x = 401; x < 420; ++x) pastTheEdge |= Pixel(frame, x, y) == kHighlightMiddle;
        }
        EXPECT_EQ(pastTheEdge, emShown);
    }
}

// Whether `frame` shows the rectangle (sx, sy, w, h) of `sheet` at (x, y),
// leaving out the pixels in `skip`.
bool ShowsSheet(const QImage& frame, int x, int y, const QImage& sheet, int sx, int sy, int w,
                int h, const QRect& skip = {}) {
    // With the default empty skip rectangle every pixel of the w by h area is compared, and the
    // first mismatch ends the check.
    for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
            if (skip.contains(x + dx, y + dy)) continue;
            if (frame.pixel(x + dx, y + dy) != sheet.pixel(sx + dx, sy + dy)) return false;
        }
    }
    return true;
}

struct LampCase {
    bool midi, recording, playing;
};

TEST(ComposerScreenLamps, ShowTheOnOrOffImageOfEachFlag) {
    const QImage lamps = Asset("lamps.png");
    const LampCase cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, false, true},  {true, true, true},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.midi << c.recording << c.playing);
        Screen s;
        ComposerScreenInput in = QuietInput();
        in.MidiIsOpen = c.midi;
        in.Recording = c.recording;
        in.Playing = c.playing;
        s.draw(in);
        const QImage& frame = s.draw(in);
        // The sheet's left column holds each lamp on and its right column off; rows 0, 32 and 64
        // are MIDI, recording and playing, drawn right to left at x = 468, 436 and 404.
        EXPECT_TRUE(ShowsSheet(frame, 468, 368, lamps, c.midi ? 0 : 32, 0, 32, 32));
        EXPECT_TRUE(ShowsSheet(frame, 436, 368, lamps, c.recording ? 0 : 32, 32, 32, 32));
        EXPECT_TRUE(ShowsSheet(frame, 404, 368, lamps, c.playing ? 0 : 32, 64, 32, 32));
    }
}

TEST(ComposerScreenButtons, OnlyTheButtonUnderThePointerIsHighlighted) {
    const QImage buttons = Asset("buttons.png");
    // Hover 0 means no button, so each of buttons 1 to 6 must show its plain image.
    for (int hover = 0; hover <= 6; ++hover) {
        SCOPED_TRACE(hover);
        Screen s;
        ComposerScreenInput in = QuietInput();
        in.HoverButton = hover;
        s.draw(in);
        const QImage& frame = s.draw(in);
        for (int k = 1; k <= 6; ++k) {
            // Button k sits at y = 168 + 32k, so 200 for button 1 and 360 for button 6.
            const int top = 168 + 32 * k;
            // The label area is skipped because text is drawn over the sheet there.
            const QRect label(521, top + 8, 79, 20);
            // Sheet row 32 is the highlighted button and row 0 the plain one.
            EXPECT_TRUE(ShowsSheet(frame, 512, top, buttons, 0, hover == k ? 32 : 0, 88, 32, label))
                << "button " << k;
        }
    }
}

TEST(ComposerScreenWindow, TheCrossHairShowsOverTheButtonsButNotOnThePicture) {
    Screen s;
    ComposerScreenInput in = QuietInput();
    // (556, 250) falls on button 2, whose top is 168 + 64 = 232.
    in.PointerX = 556;
    in.PointerY = 250;
    in.PointerDistance = 358;
    in.HoverButton = 2;
    s.draw(in);
    const QImage& frame = s.draw(in);
    // The cross-hair's arms reach five pixels each way and are black in the window.
    for (int d = -5; d <= 5; ++d) {
        EXPECT_EQ(Pixel(frame, 556 + d, 250), kBlack);
        EXPECT_EQ(Pixel(frame, 556, 250 + d), kBlack);
    }
    // The cross-hair is drawn into the window only; the picture stays white at that point.
    EXPECT_EQ(s.screen.picDummy().pixel(556, 250), kWhite);
}

struct RedCase {
    double r;
    int red;
};

TEST(ComposerScreenChordName, TakesOneRandomShadeOfRedPerFrame) {
    // The cases fit rounding r times 255: 0.5 gives 127.5, then 128; 0.998 gives 254.49, then 254;
    // 0.999 gives 254.75, then 255.
    const RedCase cases[] = {{0.0, 0}, {0.5, 128}, {0.998, 254}, {0.999, 255}};
    for (const RedCase& c : cases) {
        SCOPED_TRACE(c.r);
        Screen s({c.r});
        ComposerScreenInput in = QuietInput();
        in.CurrentChord = 3;
        s.draw(in);
        const QImage& frame = s.draw(in);
        // Two frames took two numbers, so each frame draws exactly one random shade.
        EXPECT_EQ(s.draws, 2u);
        // Over white, the name's pixels run from white to its colour; its
        // solid middle has the colour itself.
        bool solid = false;
        for (int y = 5; y < 45; ++y) {
            for (int x = 480; x < 540; ++x) {
                const Rgb p = Pixel(frame, x, y);
                // Equal green and blue keep every pixel between white and pure red, with no other
                // hue.
                EXPECT_EQ(p.g, p.b);
                solid |= p == Rgb{c.red, 0, 0};
            }
        }
        EXPECT_TRUE(solid);
    }
}

// The rightmost column that `name` inks when drawn as the chord in force, or -1.
int RightmostInk(const std::string& name, double r) {
    // A fresh window-sized surface per call; only the panel's top band, right of x = 400, is
    // searched.
    Surface s(kWindowWidth, kWindowHeight);
    s.setFontName(screen::kPanelFont);
    screen::DrawCurrentChordName(s, name, r);
    int rightmost = -1;
    for (int y = 0; y < 60; ++y) {
        for (int x = 400; x < kWindowWidth; ++x) {
            if (s.pixel(x, y) != kWhite) rightmost = std::max(rightmost, x);
        }
    }
    return rightmost;
}

// The widest names of the keys' chords stay on the window; the names of C,
// which fit at size 22, are drawn as they always were.
TEST(ComposerScreenChordName, EveryKeysNameStaysOnTheWindow) {
    for (const char* name : {"C♯m(♭5)", "D♯m(♭5)", "E♯m(♭5)", "F♯m(♭5)", "G♯m(♭5)", "A♯m(♭5)",
                             "Dm(♭5)", "Em(♭5)", "Gm(♭5)", "B♭m", "E♭m", "Bm(b5)"}) {
        const int rightmost = RightmostInk(name, 0.5);
        // The ink must reach past x = 500, so the name is drawn, yet stop before the window's last
        // column.
        EXPECT_GT(rightmost, 500) << name;
        EXPECT_LT(rightmost, kWindowWidth - 1) << name << " runs off the window";
    }
    Surface drawn(kWindowWidth, kWindowHeight);
    drawn.setFontName(screen::kPanelFont);
    screen::DrawCurrentChordName(drawn, "Bm(b5)", 0.5);
    Surface at22(kWindowWidth, kWindowHeight);
    at22.setFont(screen::kPanelFont, 22);
    // The shade matches DrawCurrentChordName's r of 0.5, red 128.
    at22.setForeColor(Rgb{128, 0, 0});
    at22.setCurrent(480, 5);
    at22.print("Bm(b5)");
    EXPECT_EQ(drawn.image(), at22.image());
}

TEST(ComposerScreenNames, TheFirstFrameUsesThePicturesInitialFont) {
    Screen s;
    const ComposerScreenInput in = QuietInput();
    // The picture's label for "Bm(b5)" lies in this region.
    const QRect around(20, 60, 100, 60);  // "Bm(b5)", up and to the left
    s.draw(in);
    const QImage first = s.screen.picDummy().image().copy(around);
    s.draw(in);
    const QImage second = s.screen.picDummy().image().copy(around);
    s.draw(in);
    const QImage third = s.screen.picDummy().image().copy(around);
    // The first frame's label differs from later ones, and from the second frame on the label
    // stays the same.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, third);
}

// A performance's worth of frames that visit what the cached layers have to
// get right: the cross-hair and the pitch ring over and beside every name,
// the pad's right edge, the buttons, every chord and its marker, the panel.
std::vector<ComposerScreenInput> VariedFrames(const screen::ChordNameList& names) {
    std::vector<ComposerScreenInput> frames;
    ComposerScreenInput in = QuietInput();
    in.ChordNames = names;
    // Sets the pointer as the screen would see it: distance from the pad's centre, and angle with
    // 3.14 and 1.57 standing for pi and pi/2. Each frame also advances ElapsedSeconds by 0.01.
    auto pointAt = [&](int x, int y) {
        in.PointerX = x;
        in.PointerY = y;
        const int dx = x - 200, dy = y - 200;
        in.PointerDistance = static_cast<int>(std::lround(std::sqrt(double(dx * dx + dy * dy))));
        // Example: (100, 200) gives dx = -100 and dy = 0, so atan gives 0, and the left half adds
        // 3.14.
        double a = dx == 0 ? (dy > 0 ? 1.57 : -1.57) : std::atan(double(dy) / dx);
        in.PointerAngle = static_cast<float>(dx < 0 ? a + 3.14 : a);
        // Right of x = 512 between y = 200 and 392 the button is (y - 168) / 32, so y = 250 gives
        // 2 and y = 391 gives 6.
        in.HoverButton = x > 512 && y > 200 && y < 392 ? (y - 168) / 32 : 0;
        frames.push_back(in);
        in.ElapsedSeconds += 0.01f;
    };
    for (int k = 0; k < 7; ++k) {
        in.CurrentChord = k;
        in.Tempo = 40 + 40 * k;
        in.PatternName = k % 2 ? "Funk" : "Metal";
        in.Playing = k % 2;
        in.Recording = k % 3 == 0;
        in.MidiIsOpen = k % 4 != 1;
        // Chord k's spoke at k times 360/7 minus 90 degrees, so k = 1 gives -38.57, which
        // kChordDegrees rounds to -39.
        const double a = (k * 360.0 / 7 - 90) * 3.14 / 180;
        // 29 radii from 140 to 224, each at four offsets across the spoke, sweep the name and the
        // marker for every chord.
        for (int r = 140; r <= 224; r += 3) {
            for (int side : {-12, -4, 0, 7}) {
                const double x = 200 + r * std::cos(a) - side * std::sin(a);
                const double y = 200 + r * std::sin(a) + side * std::cos(a);
                pointAt(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
            }
        }
    }
    // After the chords: along the pad's right edge, over the buttons, out past the pad's lower
    // left, off the window and back to the centre.
    for (int y = 0; y <= 400; y += 23) pointAt(390 + y % 24, y);
    for (int y = 190; y <= 400; y += 9) pointAt(530 + y % 60, y);
    for (int r = 0; r < 300; r += 7) pointAt(200 - r, 200 + r / 3);
    pointAt(-40, -30);
    pointAt(200, 200);
    return frames;
}

void ExpectCachedFramesMatchPlainOnes(const screen::ChordNameList& names) {
    // Both screens replay the same numbers in the same order, so their chord names take identical
    // shades.
    const std::vector<double> randoms{0.0, 0.31, 0.77, 0.5};
    Screen plain(randoms), cached(randoms);
    // The plain screen draws each frame step by step, while the other draws from its cached
    // layers.
    plain.screen.setPlainDrawing(true);
    int frame = 0;
    for (const ComposerScreenInput& in : VariedFrames(names)) {
        plain.draw(in);
        cached.draw(in);
        const QImage& a = plain.screen.picDummy().image();
        const QImage& b = cached.screen.picDummy().image();
        if (a != b || plain.window.image() != cached.window.image()) {
            ADD_FAILURE() << "frame " << frame << " differs, pointer " << in.PointerX << ","
                          << in.PointerY << " chord " << in.CurrentChord;
            // Stops at the first differing frame, which is named, instead of reporting every later
            // one.
            return;
        }
        ASSERT_EQ(plain.screen.MarkerAngle, cached.screen.MarkerAngle);
        ++frame;
    }
    // The chord sweeps alone give 7 times 29 times 4 = 812 frames, so fewer than 500 means the
    // frames were not all visited.
    EXPECT_GT(frame, 500);
}

TEST(ComposerScreenCache, FramesFromLayersEqualFramesDrawnStepByStep) {
    ExpectCachedFramesMatchPlainOnes(kNames);
}

TEST(ComposerScreenCache, LongNamesThatCrossTheSpokesStillMatch) {
    // Names long enough to run across the spokes, so the layers must handle overlap between names
    // and spokes.
    ExpectCachedFramesMatchPlainOnes({"C major with an added ninth", "D minor", "E minor",
                                      "F major", "G major", "A minor", "B diminished"});
}

}  // namespace
}  // namespace orvane
