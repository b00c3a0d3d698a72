/*
 * Tests the main menu against fakes: a window that logs each request and stamps shows and frames
 * with the virtual clock's time, a scripted pump, answering dialogs, a recording shell and a
 * one-colour BMP background. The fixture builds one MainMenu per test and points the fake window
 * back at it, so a close that reaches the window is passed on to the menu's CloseRequest. The
 * tests cover item texts and places, the hit test, what a press does, the blended background,
 * stroke geometry, text greys, and the Load frame loop timed on the virtual clock.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "platform/maker.h"
#include "platform/version.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/colours.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

// A window for the menu that remembers what it was asked to do, and when.
class FakeMenuWindow final : public MenuHost {
  public:
    // The clock is held by reference; in the fixture it is declared before the window, so it is
    // built first and destroyed after it.
    explicit FakeMenuWindow(const Clock& clock) : clock_(clock) {}

    // Returning goOn lets a test make the schedule end the program before anything is centred or
    // shown.
    bool runUpdateSchedule() override {
        log.push_back("update");
        return goOn;
    }
    void centreWindow() override { log.push_back("centre"); }
    void showWindow() override {
        log.push_back("show");
        shownAt = clock_.now();
    }
    void setCaption(const std::string& text) override { log.push_back("caption " + text); }
    // While menu is null, before Make sets it, a close is only logged; once it is set, each close
    // also reaches the menu, as a real window's close would.
    void closeWindow() override {
        log.push_back("close");
        if (menu) menu->CloseRequest();
    }
    // The times are compared with shownAt and with each other to check the spacing of frames.
    void frameReady() override { frameTimes.push_back(clock_.now()); }
    void openComposer() override { log.push_back("composer"); }
    void openPlayer() override { log.push_back("player"); }
    void openConfig() override {
        log.push_back("config");
        // The hook runs inside openConfig, standing for a modal dialog: time the hook advances
        // passes while the menu is blocked in this call.
        if (whileConfigOpen) whileConfigOpen();
    }

    MainMenu* menu = nullptr;
    bool goOn = true;
    std::function<void()> whileConfigOpen;
    std::vector<std::string> log;
    std::vector<double> frameTimes;
    // Stays -1 until showWindow runs.
    double shownAt = -1;

  private:
    const Clock& clock_;
};

// A picture of one colour, written as a BMP file into a temporary folder.
std::string WriteBackground(const QTemporaryDir& dir, QSize size, QColor colour) {
    // Filled with one colour, so every expected blend can be worked from its three channels alone.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath("bg.bmp");
    picture.save(path, "BMP");
    return path.toStdString();
}

// An icon whose pixels all differ, odd and even channel values mixed.
QImage TestIcon() {
    QImage icon(kMenuIconSize, kMenuIconSize, QImage::Format_RGB32);
    for (int x = 0; x < kMenuIconSize; ++x) {
        // Pixel (1, 2) is (8, 16, 254); odd and even channels show truncation in a blend, since (8
        // + 201) / 2 gives 104, not 105.
        for (int y = 0; y < kMenuIconSize; ++y) icon.setPixel(x, y, qRgb(x * 8, y * 8, 255 - x));
    }
    return icon;
}

Rgb At(const QImage& image, int x, int y) {
    return test::PixelAt(image, x, y);
}

class MenuFixture : public testing::Test {
  protected:
    // The picture is written in the constructor, so the file exists before any Make; subclasses
    // pass another colour or size.
    explicit MenuFixture(QColor background = QColor(201, 100, 51), QSize size = {600, 400})
        : pump(clock), window(clock) {
        background_ = WriteBackground(dir, size, background);
    }

    // An empty name means the fixture's picture. A second call replaces the menu and re-points
    // window.menu at the new one.
    MainMenu& Make(const std::string& backgroundFile = {}) {
        menu_ = std::make_unique<MainMenu>(
            window, MenuServices{clock, pump, dialogs, shell,
                                 backgroundFile.empty() ? background_ : backgroundFile, icon});
        window.menu = menu_.get();
        return *menu_;
    }

    // A menu with its items and background, as the load leaves it before the
    // first frame.
    MainMenu& Prepared(const std::string& backgroundFile = {}) {
        // Performs the load's preparing steps without the frame loop, so drawing and input tests
        // need no pump.
        MainMenu& m = Make(backgroundFile);
        m.FillItems();
        m.BuildMenuBackground();
        m.ShownTitle = m.ItemLabel(kNoMenuItem);
        m.ShownDescription = m.ItemDescription(kNoMenuItem);
        m.MakerLine = kMakerLine;
        return m;
    }

    // MenuServices takes the icon at Make time, so a test may replace it before calling Prepared.
    QImage icon = TestIcon();
    QTemporaryDir dir;
    test::VirtualClock clock;
    test::ScriptedPump pump;
    test::AnsweringDialogs dialogs;
    test::RecordingShell shell;
    FakeMenuWindow window;

  private:
    std::string background_;
    // Declared last, so the menu is destroyed before the window and the services it was given.
    std::unique_ptr<MainMenu> menu_;
};

// ---- Items and hit test ----

struct ItemCase {
    // Index -1 stands for no item: it carries the title and hint shown when nothing is pointed at.
    int index;
    const char* label;
    const char* description;
    int x;
};

// Items are 100 pixels apart from x 100, all at y 64.
TEST_F(MenuFixture, ItemsHaveTheirTextsAndPlaces) {
    MainMenu& menu = Make();
    menu.FillItems();
    for (const ItemCase& c :
         {ItemCase{-1, "Orvane Main Menu", "上のメニューからアイコンを選んでください", 0},
          ItemCase{0, "Composer", "新しい曲の作曲を行います", 100},
          ItemCase{1, "Player", "作曲した曲を再生します", 200},
          ItemCase{2, "Config", "プログラムの設定を行います", 300},
          ItemCase{3, "Version", "ソフトの情報を表示します", 400},
          ItemCase{4, "Website", "Veltrano Homepageを表示します", 500}}) {
        EXPECT_EQ(menu.ItemLabel(c.index), c.label);
        EXPECT_EQ(menu.ItemDescription(c.index), c.description);
        // Only real items have a place in IconX and IconY.
        if (c.index >= 0) {
            EXPECT_EQ(menu.IconX[c.index], c.x);
            EXPECT_EQ(menu.IconY[c.index], 64);
        }
    }
    EXPECT_EQ(menu.SelectedItem, kNoMenuItem);
}

struct HitCase {
    float x, y;
    int item;
};

// A point hits when it lies under 16 pixels from the centre on both axes: 15.9 off hits, exactly
// 16 off misses. (515.9, 79.9) is 15.9 off on both axes from item 4, so the square's corner
// counts. Each miss follows a hit, so it must also clear SelectedItem.
TEST_F(MenuFixture, HitTestIsStrictAtSixteenPixels) {
    MainMenu& menu = Make();
    menu.FillItems();
    for (const HitCase& c :
         {HitCase{100 - 15.9f, 64, 0}, HitCase{100 - 16.0f, 64, -1}, HitCase{200 + 15.9f, 64, 1},
          HitCase{200 + 16.0f, 64, -1}, HitCase{300, 64 - 15.9f, 2}, HitCase{300, 64 - 16.0f, -1},
          HitCase{400, 64 + 15.9f, 3}, HitCase{400, 64 + 16.0f, -1}, HitCase{515.9f, 79.9f, 4},
          HitCase{150, 64, -1}, HitCase{300, 200, -1}, HitCase{0, 0, -1}}) {
        menu.HitTest(c.x, c.y);
        EXPECT_EQ(menu.SelectedItem, c.item) << c.x << ", " << c.y;
    }
}

TEST_F(MenuFixture, PointerNamesTheItemUnderItButPressingDoesNot) {
    MainMenu& menu = Prepared();
    // A move both selects the item and shows its texts.
    menu.MouseMove(400, 60);
    EXPECT_EQ(menu.ShownTitle, "Version");
    EXPECT_EQ(menu.ShownDescription, "ソフトの情報を表示します");
    menu.MouseMove(250, 64);  // between Player and Config
    EXPECT_EQ(menu.SelectedItem, kNoMenuItem);
    EXPECT_EQ(menu.ShownTitle, "Orvane Main Menu");
    EXPECT_EQ(menu.ShownDescription, "上のメニューからアイコンを選んでください");
    // The press selects Version, but the texts stay as the last move left them.
    menu.MouseDown(1, 400, 64);
    EXPECT_EQ(menu.SelectedItem, 3);
    EXPECT_EQ(menu.ShownTitle, "Orvane Main Menu");
}

// ---- Actions ----

struct ActionCase {
    // The button number is passed to MouseDown as it stands.
    const char* name;
    int button;
    float x, y;
    std::vector<std::string> log;  // what the window was asked, in order
    bool versionBox;
    bool homePage;
};

// Lets gtest print the case's name in failure messages instead of its bytes.
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuActionTest : public MenuFixture, public testing::WithParamInterface<ActionCase> {};

TEST_P(MenuActionTest, PressActsOnTheItemUnderThePointer) {
    const ActionCase& c = GetParam();
    MainMenu& menu = Prepared();
    menu.MouseDown(c.button, c.x, c.y);
    EXPECT_EQ(window.log, c.log);
    // Only Composer and Player log a close followed by opening their window; only those two leave
    // MenuClosing set, and Config opens without closing.
    EXPECT_EQ(menu.MenuClosing, c.log.size() == 2 && c.log[0] == "close");
    if (c.versionBox) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        // The version box holds VersionLabel, a fixed notice and the maker's home page, with CRLF
        // line breaks.
        EXPECT_EQ(dialogs.boxes[0].text,
                  VersionLabel() +
                      "\r\nベータ版につき、使用できない機能、エラーがありますので、あらかじめご了"
                      "承ください。\r\n\r\nURL:" +
                      MakerHomePage());
        EXPECT_EQ(dialogs.boxes[0].icon, MessageIcon::Information);
        EXPECT_EQ(dialogs.boxes[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(dialogs.boxes[0].title, "");
    } else {
        EXPECT_TRUE(dialogs.boxes.empty());
    }
    // Only the Website press opens an address, and that is the maker's home page.
    EXPECT_EQ(shell.opened,
              c.homePage ? std::vector<std::string>{MakerHomePage()} : std::vector<std::string>{});
}

// The lambda names each instance after its case, so a filter can pick one by name. EmptyPlace at x
// 450 lies between Version and Website, so nothing is asked.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuActionTest,
    testing::Values(ActionCase{"Composer", 1, 100, 64, {"close", "composer"}, false, false},
                    ActionCase{"Player", 1, 200, 70, {"close", "player"}, false, false},
                    ActionCase{"Config", 1, 300, 64, {"config"}, false, false},
                    ActionCase{"VersionRightButton", 2, 400, 64, {}, true, false},
                    ActionCase{"Website", 4, 500, 64, {}, false, true},
                    ActionCase{"EmptyPlace", 1, 450, 64, {}, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Once the first press has closed the menu, further presses on Composer or Player add nothing to
// the log.
TEST_F(MenuFixture, PressesAfterTheCloseAreIgnored) {
    MainMenu& menu = Prepared();
    menu.MouseDown(1, 100, 64);
    menu.MouseDown(1, 100, 64);
    menu.MouseDown(1, 200, 64);
    EXPECT_EQ(window.log, (std::vector<std::string>{"close", "composer"}));
}

// ---- The background ----

TEST_F(MenuFixture, IconsAreBlendedAtHalfStrengthOnce) {
    // Each icon pixel is averaged with the background by integer halving: icon pixel (8, 16, 254)
    // over (201, 100, 51) gives (104, 58, 152). The icon's top-left is at (IconX - 16, 48); a
    // second blend would give other values.
    MainMenu& menu = Prepared();
    const QImage bg = menu.picBG().image();
    for (int i = 0; i < kMenuItemCount; ++i) {
        for (int x = 0; x < kMenuIconSize; ++x) {
            for (int y = 0; y < kMenuIconSize; ++y) {
                const QRgb p = icon.pixel(x, y);
                const Rgb expected{(qRed(p) + 201) / 2, (qGreen(p) + 100) / 2, (qBlue(p) + 51) / 2};
                ASSERT_EQ(At(bg, menu.IconX[i] - 16 + x, 48 + y), expected)
                    << "item " << i << " at " << x << ", " << y;
            }
        }
    }
    // Around the icons the picture is untouched.
    for (auto [x, y] : {std::pair{83, 64}, {116, 64}, {100, 47}, {100, 80}, {0, 0}, {599, 399}}) {
        EXPECT_EQ(At(bg, x, y), (Rgb{201, 100, 51})) << x << ", " << y;
    }
}

class SmallBackgroundTest : public MenuFixture {
  protected:
    // A 450 by 100 picture, smaller than the 600 by 400 one of the other tests.
    SmallBackgroundTest() : MenuFixture(QColor(200, 200, 200), {450, 100}) {}
};

TEST_F(SmallBackgroundTest, ASmallPictureLeavesTheRestBlack) {
    MainMenu& menu = Prepared();
    const QImage bg = menu.picBG().image();
    // (449, 99) is the picture's last pixel; one step right or one step down is black.
    EXPECT_EQ(At(bg, 449, 99), (Rgb{200, 200, 200}));
    EXPECT_EQ(At(bg, 450, 99), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(bg, 10, 100), (Rgb{0, 0, 0}));
    // The Website icon stands beyond the picture: blended with black.
    const QRgb p = TestIcon().pixel(5, 7);
    // The Website icon starts at x 484, past the picture's 450, so each channel is halved against
    // black: pixel (5, 7) is (40, 56, 250) and becomes (20, 28, 125).
    EXPECT_EQ(At(bg, 500 - 16 + 5, 48 + 7), (Rgb{qRed(p) / 2, qGreen(p) / 2, qBlue(p) / 2}));
}

TEST_F(MenuFixture, WithoutThePictureFramesStartFromBlack) {
    // A missing file leaves the whole background black, and the icons are not blended in either.
    MainMenu& menu = Prepared(dir.filePath("missing.bmp").toStdString());
    const QImage bg = menu.picBG().image();
    for (auto [x, y] : {std::pair{100, 64}, {0, 0}, {300, 300}}) {
        EXPECT_EQ(At(bg, x, y), (Rgb{0, 0, 0}));
    }
    menu.DrawMenuFrame();
    EXPECT_EQ(At(menu.image(), 100, 64), (Rgb{0, 0, 0}));  // no icon, not even blended
}

TEST_F(MenuFixture, WithoutTheIconThePictureIsStillTheBackground) {
    // An empty image stands for an icon that could not be loaded; the picture still fills the icon
    // places.
    icon = QImage();
    MainMenu& menu = Prepared();
    const QImage bg = menu.picBG().image();
    for (auto [x, y] : {std::pair{100, 64}, {0, 0}, {599, 399}}) {
        EXPECT_EQ(At(bg, x, y), (Rgb{201, 100, 51})) << x << ", " << y;
    }
}

// ---- Frame drawing ----

struct Stroke {
    // The index of a segment or spoke, and the frame number the stroke is drawn for.
    int i, frame;
    MenuStroke expected;
};

void ExpectStroke(const MenuStroke& got, const MenuStroke& want) {
    // Coordinates are compared within 1e-3, since the expected values were worked by hand; the
    // grey must match exactly.
    EXPECT_NEAR(got.x1, want.x1, 1e-3);
    EXPECT_NEAR(got.y1, want.y1, 1e-3);
    EXPECT_NEAR(got.x2, want.x2, 1e-3);
    EXPECT_NEAR(got.y2, want.y2, 1e-3);
    EXPECT_EQ(got.grey, want.grey);
}

TEST(MenuAnimation, WaveformFollowsItsEnvelope) {
    // Worked out by hand with 3.14 for pi.
    for (const Stroke& s : {Stroke{-64, 0, {234, 199.98971f, 235, 199.75215f, 255}},
                            Stroke{0, 0, {298, 200.0f, 299, 203.34222f, 128}},
                            Stroke{15, 0, {313, 229.85791f, 314, 229.40723f, 158}},
                            Stroke{10, 7, {308, 210.49613f, 309, 207.33899f, 148}},
                            Stroke{64, 3, {362, 200.02342f, 363, 199.27462f, 255}}}) {
        SCOPED_TRACE(testing::Message() << "segment " << s.i << ", frame " << s.frame);
        ExpectStroke(WaveSegment(s.i, s.frame), s.expected);
    }
}

TEST(MenuAnimation, ArcsTurnOppositeWays) {
    // At frame 0 inner spoke 0 runs from (364, 200) and outer spoke 0 from (384, 200), both ending
    // at (374, 200) with grey 0; spokes -5 and 5 are grey 250.
    for (const Stroke& s : {Stroke{0, 0, {364, 200, 374, 200, 0}},
                            Stroke{-5, 0, {341.16009f, 160.18048f, 347.59136f, 150.99136f, 250}},
                            Stroke{5, 9, {251.02415f, 233.47427f, 243.37168f, 241.19911f, 250}},
                            Stroke{3, 40, {322.11794f, 248.79600f, 325.57387f, 260.05661f, 150}}}) {
        SCOPED_TRACE(testing::Message() << "inner spoke " << s.i << ", frame " << s.frame);
        ExpectStroke(InnerSpoke(s.i, s.frame), s.expected);
    }
    for (const Stroke& s : {Stroke{0, 0, {384, 200, 374, 200, 0}},
                            Stroke{-5, 0, {372.75728f, 173.01241f, 364.09570f, 178.01012f, 250}},
                            Stroke{5, 15, {342.03861f, 153.24897f, 337.03402f, 161.90657f, 250}},
                            Stroke{2, 61, {383.51193f, 205.81272f, 373.57003f, 204.73629f, 100}}}) {
        SCOPED_TRACE(testing::Message() << "outer spoke " << s.i << ", frame " << s.frame);
        ExpectStroke(OuterSpoke(s.i, s.frame), s.expected);
    }
}

// The brightest grey in a rectangle of the image: the colour of a text
// drawn there over a darker background.
int Brightest(const QImage& image, QRect area) {
    // QRect's right and bottom are inclusive, so {4, 2, 90, 24} scans x 4 to 93 and y 2 to 25. The
    // largest channel of any pixel is kept.
    int best = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb p = image.pixel(x, y);
            best = std::max({best, qRed(p), qGreen(p), qBlue(p)});
        }
    }
    return best;
}

class DarkMenuFixture : public MenuFixture {
  protected:
    // A dark background keeps every text brighter than what is behind it, so Brightest reads the
    // text's grey.
    DarkMenuFixture() : MenuFixture(QColor(10, 10, 30)) {}
};

TEST_F(DarkMenuFixture, HeadTextsRiseFromGreyToWhite) {
    struct Case {
        int frame;
        int grey;
    };
    MainMenu& menu = Prepared();
    // The grey rises by 2 a frame from 140: frame 25 gives 190 and frame 49 gives 238. From frame
    // 50 on it holds at 255. The name, build and maker texts all use it.
    for (const Case& c : {Case{0, 140}, Case{1, 142}, Case{25, 190}, Case{49, 238}, Case{50, 255},
                          Case{500, 255}}) {
        EXPECT_EQ(FrameTextColour(c.frame), (Rgb{c.grey, c.grey, c.grey}));
        menu.FrameCount = c.frame;
        menu.DrawMenuFrame();
        const QImage& image = menu.image();
        EXPECT_EQ(Brightest(image, {4, 2, 90, 24}), c.grey) << "name, frame " << c.frame;
        EXPECT_EQ(Brightest(image, {500, 12, 96, 18}), c.grey) << "build, frame " << c.frame;
        EXPECT_EQ(Brightest(image, {150, 370, 300, 18}), c.grey) << "maker, frame " << c.frame;
    }
}

TEST_F(DarkMenuFixture, PointedItemShowsItsIconAtFullStrength) {
    MainMenu& menu = Prepared();
    // Pointing at Config, item 2, draws its icon unblended at x 284, while Player's place at x 184
    // keeps the background's half blend.
    menu.MouseMove(300, 64);
    menu.DrawMenuFrame();
    const QImage pointed = TestIcon();
    const QImage& image = menu.image();
    const QImage bg = menu.picBG().image();
    for (int x = 0; x < kMenuIconSize; ++x) {
        for (int y = 0; y < kMenuIconSize; ++y) {
            ASSERT_EQ(At(image, 284 + x, 48 + y), At(pointed, x, y)) << x << ", " << y;
            ASSERT_EQ(At(image, 184 + x, 48 + y), At(bg, 184 + x, 48 + y)) << x << ", " << y;
        }
    }
    // Its label turns white, the others stay dark grey under a light shadow.
    EXPECT_EQ(Brightest(image, {270, 84, 60, 16}), 255);
    // The unpointed label's brightest grey is exactly 178.
    EXPECT_EQ(Brightest(image, {170, 84, 60, 16}), 178);
}

TEST_F(DarkMenuFixture, TitleAndDescriptionAreWhiteAndCentred) {
    MainMenu& menu = Prepared();
    menu.DrawMenuFrame();
    const QImage& image = menu.image();
    // Title band from y 300 to 319, description band from y 332 to 345.
    EXPECT_EQ(Brightest(image, {0, 300, 600, 20}), 255);
    EXPECT_EQ(Brightest(image, {0, 332, 600, 14}), 255);
    // Centred: as much empty space to the left of the title as to the right.
    int left = 600, right = 0;
    for (int x = 0; x < 600; ++x) {
        for (int y = 300; y < 322; ++y) {
            if (qRed(image.pixel(x, y)) > 128) left = std::min(left, x), right = std::max(right, x);
        }
    }
    EXPECT_NEAR(left, 599 - right, 3);
}

// ---- Load and the frame loop ----

TEST_F(MenuFixture, LoadShowsThenAnimatesAtMostTwentyFramesASecond) {
    // The pump closes the window one second after the start, and the horizon stops the script at
    // five seconds should the loop not end.
    MainMenu& menu = Make();
    const double start = clock.now();
    pump.at(start + 1.0, [&] { window.closeWindow(); });
    pump.setHorizon(start + 5);
    EXPECT_EQ(menu.Load(), MenuLoadResult::Closed);
    // The close from the pump comes after update, centre, show and the caption; a second close
    // follows it.
    EXPECT_EQ(window.log,
              (std::vector<std::string>{"update", "centre", "show", "caption " + VersionLabel(),
                                        "close", "close"}));
    // The first frame comes a frame's length after the show.
    ASSERT_FALSE(window.frameTimes.empty());
    // At 20 frames a second the first frame falls just over 0.05 seconds after the show, and no
    // gap between frames is 0.05 or less, so one second holds 19 or 20 frames.
    EXPECT_GT(window.frameTimes.front(), window.shownAt + 0.05);
    EXPECT_LT(window.frameTimes.front(), window.shownAt + 0.051);
    EXPECT_EQ(menu.FrameCount, static_cast<int>(window.frameTimes.size()));
    EXPECT_GE(menu.FrameCount, 19);
    EXPECT_LE(menu.FrameCount, 20);
    for (std::size_t k = 1; k < window.frameTimes.size(); ++k) {
        EXPECT_GT(window.frameTimes[k] - window.frameTimes[k - 1], 0.05);
    }
    // It waits between frames instead of spinning.
    EXPECT_LE(pump.waits(), 2 * menu.FrameCount + 2);
    EXPECT_LE(pump.yields(), menu.FrameCount + 2);
    // After Load the default title and the maker line are in place, as Prepared sets them.
    EXPECT_EQ(menu.ShownTitle, "Orvane Main Menu");
    EXPECT_EQ(menu.MakerLine, kMakerLine);
}

TEST_F(MenuFixture, DownloadingEndsTheProgramBeforeTheMenuShows) {
    MainMenu& menu = Make();
    // With the schedule ending the program, Load returns at once: no centre, show or frame follows
    // the update.
    window.goOn = false;
    EXPECT_EQ(menu.Load(), MenuLoadResult::ProgramEnds);
    EXPECT_EQ(window.log, std::vector<std::string>{"update"});
    EXPECT_TRUE(window.frameTimes.empty());
}

// The press comes at 0.52 seconds, after 10 frames of just over 0.05 seconds each. The close
// follows at once: the clock stays under 0.53, so Load does not wait for another frame.
TEST_F(MenuFixture, ComposerClosesTheMenuAtOnce) {
    MainMenu& menu = Make();
    const double start = clock.now();
    pump.at(start + 0.52, [&] { menu.MouseDown(1, 100, 64); });
    pump.setHorizon(start + 5);
    EXPECT_EQ(menu.Load(), MenuLoadResult::Closed);
    const std::vector<std::string> tail(window.log.end() - 3, window.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"close", "composer", "close"}));
    EXPECT_LT(clock.now(), start + 0.53);
    EXPECT_EQ(menu.FrameCount, 10);
}

// The Config press at 0.31 seconds falls after 6 frames. The hook moves the clock two seconds on
// inside openConfig, and no frame is drawn meanwhile.
TEST_F(MenuFixture, AnimationStandsStillWhileConfigIsOpenAndDoesNotCatchUp) {
    MainMenu& menu = Make();
    const double start = clock.now();
    int framesBefore = -1;
    window.whileConfigOpen = [&] {
        framesBefore = menu.FrameCount;
        clock.advance(2.0);  // the modal dialog stays open for two seconds
        EXPECT_EQ(menu.FrameCount, framesBefore);
    };
    pump.at(start + 0.31, [&] { menu.MouseDown(1, 300, 64); });
    pump.at(start + 2.5, [&] { window.closeWindow(); });
    pump.setHorizon(start + 5);
    menu.Load();
    // About six frames before, one straight after the dialog, then about three
    // more until the close: never the forty that the two seconds would hold.
    EXPECT_EQ(framesBefore, 6);
    // From about 2.31 to 2.5 seconds there is room for one frame straight after the dialog and
    // about three more.
    EXPECT_GE(menu.FrameCount, framesBefore + 3);
    EXPECT_LE(menu.FrameCount, framesBefore + 5);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "config"), 1);
}

}  // namespace
}  // namespace orvane
