/*
 * Tests the how-to window and the background gradient behind it. HowToGradientPixel(i, j, height)
 * gives the colour of column i, row j, and the first tests pin its left edge, its rounding and its
 * body's lighter-downwards rule. The window tests then grab the shown window and compare it with
 * those same gradient points and with page(). They also check the title, the size, the label texts
 * and their styles. Finally they check the picture page() carries: a composer frame at half size
 * with its marks, or the stored picture when no frame is given.
 */
#include "dialogs/frm_how_to.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "platform/version.h"

namespace orvane {

// gtest finds this printer beside Rgb, so a failed comparison shows the colour as (r, g, b) rather
// than as raw bytes.
static void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlack{0, 0, 0};
const QString kHomePage = "https://maker.example/";

// Drops the alpha of the grabbed pixel so that it compares directly with the Rgb values
// HowToGradientPixel returns.
Rgb pixelOf(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// The colour expected at column i and row j of a 448-row window.
struct GradientPixel {
    int i, j;
    Rgb colour;
};

// The header's left edge runs from blue down to (93, 93, 255); the body
// starts below it at (137, 255, 255).
const GradientPixel kLeftEdge[] = {
    {0, 0, {0, 0, 255}},
    {0, 31, {93, 93, 255}},
    {0, 32, {137, 255, 255}},
    {0, 447, {255, 255, 255}},
};

TEST(HowToGradient, TheLeftEdgeRunsFromBlueThroughCyanToWhite) {
    for (const auto& p : kLeftEdge) {
        // The third argument is the window height, 448, the same height the window tests below
        // require of the shown window.
        EXPECT_EQ(HowToGradientPixel(p.i, p.j, 448), p.colour) << p.i << "," << p.j;
    }
}

// Column 525 is the right-most of the 526; the notes give the unrounded values, so 130.5 becomes
// 130 and 240.5 becomes 240.
TEST(HowToGradient, TurnsWhiteTowardsTheRightAndRoundsHalvesToEven) {
    const GradientPixel cases[] = {
        {525, 0, {253, 253, 255}},    // 252.59
        {265, 2, {130, 130, 255}},    // 130.5: to the even neighbour
        {265, 241, {226, 240, 255}},  // green 240.5: to the even neighbour
        {525, 447, {255, 255, 255}},
    };
    for (const auto& p : cases) {
        EXPECT_EQ(HowToGradientPixel(p.i, p.j, 448), p.colour) << p.i << "," << p.j;
    }
}

TEST(HowToGradient, TheBodysLeftEdgeNeverDarkensDownwards) {
    // Starting at 33 makes row 32, the first body row, the first one compared against; ASSERT
    // stops at the first bad row rather than reporting hundreds.
    for (int j = 33; j < 448; ++j) {
        const Rgb above = HowToGradientPixel(0, j - 1, 448);
        const Rgb here = HowToGradientPixel(0, j, 448);
        ASSERT_GE(here.r, above.r) << j;
        ASSERT_EQ(here.g, 255) << j;
    }
}

TEST(FrmHowTo, ShowsTheGradientBehindItsLabels) {
    frmHowTo window(kHomePage);
    window.show();
    const QImage shown = window.grab().toImage();
    // ASSERT, because the sample points below would fall outside a smaller image.
    ASSERT_EQ(shown.size(), QSize(526, 448));
    for (const auto& p : kLeftEdge) {
        EXPECT_EQ(pixelOf(shown, p.i, p.j), p.colour) << p.i << "," << p.j;
    }
    // The painted window and page() must agree at (525, 160), the right-most column.
    EXPECT_EQ(pixelOf(shown, 525, 160), pixelOf(window.page(), 525, 160));
}

TEST(FrmHowTo, TheWindowAndItsTexts) {
    frmHowTo window(kHomePage);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("操作方法"));
    EXPECT_EQ(window.size(), QSize(526, 448));
    EXPECT_EQ(window.findChild<QLabel*>("lblinfo")->text().toStdString(), VersionLabel());
    EXPECT_EQ(window.findChild<QLineEdit*>("Text1")->text(), kHomePage);
    const QLabel* title = window.findChild<QLabel*>("Label1");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(title->font().italic());
    const QLabel* heading = window.findChild<QLabel*>("Label4");
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    EXPECT_TRUE(heading->font().underline());
}

// The 600 by 400 frame is green with a magenta quarter from (300, 200); halved, that corner is
// (150, 100), which lands on the page between the green sample at (152, 138) and the magenta one
// at (156, 142).
TEST(FrmHowTo, ShowsTheComposerFrameAtHalfSizeWithItsMarks) {
    QImage frame(600, 400, QImage::Format_RGB32);
    frame.fill(QColor(0, 200, 0));
    for (int y = 200; y < 400; ++y) {
        for (int x = 300; x < 600; ++x) frame.setPixel(x, y, qRgb(200, 0, 200));
    }
    frmHowTo window(kHomePage, frame);
    const QImage& page = window.page();
    const struct {
        int x, y;
        Rgb colour;
    } pixels[] = {
        {5, 41, {0, 200, 0}},       // the frame's top left
        {302, 238, {200, 0, 200}},  // its bottom right quarter, at half size
        {152, 138, {0, 200, 0}},
        {156, 142, {200, 0, 200}},
        {4, 40, kBlack},
        {304, 240, kBlack},  // the picture's frame
        {20, 56, kRed},
        {22, 140, kRed},
        {188, 224, kRed},  // the pad's mark
        {23, 140, {0, 200, 0}},
        {100, 336, kBlack},
        {100, 388, kBlack},
    };
    for (const auto& p : pixels) EXPECT_EQ(pixelOf(page, p.x, p.y), p.colour) << p.x << "," << p.y;
}

// The stored picture appears unscaled, 4 columns right and 40 rows down; its size is asserted so
// that every sample point lies inside it.
TEST(FrmHowTo, WithoutAFrameShowsTheStoredPicture) {
    const QImage stored(ORVANE_SHIPPED_ASSETS "/howto.png");
    ASSERT_EQ(stored.size(), QSize(300, 200));
    frmHowTo window(kHomePage);
    for (const QPoint p : {QPoint(150, 100), QPoint(250, 20), QPoint(60, 180)}) {
        EXPECT_EQ(pixelOf(window.page(), 4 + p.x(), 40 + p.y()), pixelOf(stored, p.x(), p.y()));
    }
}

}  // namespace
}  // namespace orvane
