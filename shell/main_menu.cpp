/*
 * Runs the main menu as a frame loop of its own on an offscreen surface. Load performs its setup
 * steps, each shielded from exceptions, then redraws a frame at each interval until MenuClosing is
 * set. window_ is the drawn frame, and picBG_ caches the background with the icons blended in;
 * each frame starts from that copy. So FillItems must place the icons before BuildMenuBackground
 * runs. FrameCount drives the animated colours and strokes, and mouse moves and presses hit-test
 * the icon positions to show descriptions and open items.
 */
#include "shell/main_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/maker.h"
#include "platform/translate.h"
#include "platform/version.h"
#include "shell/mod_execute.h"

namespace orvane {
namespace {

constexpr float kPi = 3.14f;  // the animation's own constant, not pi
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kShadow{178, 178, 178};
constexpr Rgb kLabel{50, 50, 50};
constexpr const char* kTitleFont = "ＭＳ Ｐゴシック";

// A step of the load sequence that fails is skipped, and the next one runs.
template <typename Step>
void Attempt(Step&& step) {
    // Only std::exception is caught; anything else still leaves the step.
    try {
        step();
    } catch (const std::exception&) {
    }
}

Rgb Grey(int level) {
    return {level, level, level};
}

// 32 * cos(k / 128 * kPi): 32 pixels at k = 0, falling to about 0 at k = ±64, so the wave is
// tallest in the middle.
float Envelope(int k) {
    return 32.0f * std::cos(static_cast<float>(k) / 128.0f * kPi);
}

float Wave(int k, int frameCount) {
    return std::sin(static_cast<float>(k) / 30.0f * kPi + static_cast<float>(frameCount) / 4.0f);
}

// Points at angle theta on two ellipses around (300, 200), with radii r1 and r2. The grey rises by
// 50 for each step away from the middle spoke: 0 for i = 0, up to 250 for i = ±5.
MenuStroke Spoke(float theta, float r1x, float r1y, float r2x, float r2y, int i) {
    const float c = std::cos(theta), s = std::sin(theta);
    return {300.0f + r1x * c, 200.0f + r1y * s, 300.0f + r2x * c, 200.0f + r2y * s,
            50 * std::abs(i)};
}

}  // namespace

Rgb FrameTextColour(int frameCount) {
    // Fades in over the first 50 frames: grey 140 at frame 0, 238 at frame 49, then white.
    return frameCount < 50 ? Grey(140 + 2 * frameCount) : kWhite;
}

MenuStroke WaveSegment(int i, int frameCount) {
    // Each segment is a one-pixel step from x = 298 + i to 299 + i, so i = -64..64 spans x 234 to
    // 363. The grey 128 + 2|i| is capped at 255, which is reached at i = ±64 (256).
    return {static_cast<float>(298 + i), 200.0f + Envelope(i) * Wave(i, frameCount),
            static_cast<float>(299 + i), 200.0f + Envelope(i + 1) * Wave(i + 1, frameCount),
            std::min(255, 128 + 2 * std::abs(i))};
}

MenuStroke InnerSpoke(int i, int frameCount) {
    const float theta = static_cast<float>(frameCount + i) / 18.0f * kPi;
    return Spoke(theta, 64, 52, 74, 64, i);
}

MenuStroke OuterSpoke(int i, int frameCount) {
    // The inner spokes turn with growing FrameCount. The outer ones subtract it from their angle,
    // so they turn the other way, and more slowly (a divisor of 30 against 18).
    const float theta = static_cast<float>(i - frameCount) / 30.0f * kPi;
    return Spoke(theta, 84, 54, 74, 44, i);
}

std::string BuildText() {
    // Minor and revision are joined without a dot: major 1, minor 2 and revision 3 give
    // "Build.1.23".
    return "Build." + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
           std::to_string(kVersionRevision);
}

std::string VersionBoxText() {
    return VersionLabel() + "\r\n" +
           Tr("MainMenu",
              "ベータ版につき、使用できない機能、エラーがありますので、あらかじめご了承ください"
              "。") +
           "\r\n\r\nURL:" + MakerHomePage();
}

MainMenu::MainMenu(MenuHost& host, MenuServices services)
    : host_(host),
      services_(std::move(services)),
      window_(kMenuWidth, kMenuHeight, {0, 0, 0}),
      picBG_(kMenuWidth, kMenuHeight, {0, 0, 0}) {
    // RGB32 lets BuildMenuBackground read plain colours from pixel() and blend them channel by
    // channel.
    if (!services_.icon.isNull()) {
        services_.icon = services_.icon.convertToFormat(QImage::Format_RGB32);
    }
}

MenuLoadResult MainMenu::Load() {
    bool goOn = true;
    Attempt([&] { goOn = host_.runUpdateSchedule(); });
    // The update schedule can end the program before any window is shown.
    if (!goOn) return MenuLoadResult::ProgramEnds;
    Attempt([&] { host_.centreWindow(); });
    Attempt([&] { services_.pump.yield(); });
    Attempt([&] { FillItems(); });
    Attempt([&] { BuildMenuBackground(); });
    Attempt([&] { host_.showWindow(); });
    // The first frame falls due one interval after setup.
    double deadline = services_.clock.now() + kMenuFrameInterval;
    ShownTitle = ItemLabel(kNoMenuItem);
    ShownDescription = ItemDescription(kNoMenuItem);
    MakerLine = kMakerLine;
    Attempt([&] { host_.setCaption(VersionLabel()); });
    runFrameLoop(deadline);
    Attempt([&] { host_.closeWindow(); });
    return MenuLoadResult::Closed;
}

void MainMenu::runFrameLoop(double deadline) {
    for (;;) {
        // Wait for the deadline without spinning; events are delivered meanwhile.
        services_.pump.waitUntil(deadline);
        if (MenuClosing) return;
        // A return before the deadline goes back to waiting; only a deadline that has passed draws
        // a frame.
        if (!(services_.clock.now() > deadline)) continue;
        // A late frame brings no catch-up frames.
        deadline = services_.clock.now() + kMenuFrameInterval;
        DrawMenuFrame();
        ++FrameCount;
        services_.pump.yield();
    }
}

void MainMenu::FillItems() {
    itemLabel_ = {"Orvane Main Menu", "Composer", "Player", "Config", "Version", "Website"};
    itemDescription_ = {Tr("MainMenu", "上のメニューからアイコンを選んでください"),
                        Tr("MainMenu", "新しい曲の作曲を行います"),
                        Tr("MainMenu", "作曲した曲を再生します"),
                        Tr("MainMenu", "プログラムの設定を行います"),
                        Tr("MainMenu", "ソフトの情報を表示します"),
                        Tr("MainMenu", "Veltrano Homepageを表示します")};
    for (int i = 0; i < kMenuItemCount; ++i) {
        // The width cut into six equal spans.
        IconX[i] = static_cast<int>(std::lrint(kMenuWidth / 6.0 * (i + 1)));
        IconY[i] = 64;
    }
    SelectedItem = kNoMenuItem;
}

void MainMenu::HitTest(float x, float y) {
    // Each icon has a box reaching less than 16 pixels from its centre. A point in no box leaves
    // kNoMenuItem, and where boxes overlap the later item wins.
    SelectedItem = kNoMenuItem;
    for (int i = 0; i < kMenuItemCount; ++i) {
        if (std::fabs(x - static_cast<float>(IconX[i])) < 16.0f &&
            std::fabs(y - static_cast<float>(IconY[i])) < 16.0f) {
            SelectedItem = i;
        }
    }
}

void MainMenu::MouseMove(float x, float y) {
    HitTest(x, y);
    ShownTitle = ItemLabel(SelectedItem);
    ShownDescription = ItemDescription(SelectedItem);
}

void MainMenu::MouseDown(int, float x, float y) {
    // A press queued behind the one that closed the menu must not open a
    // second window.
    if (MenuClosing) return;
    HitTest(x, y);
    // An exception from opening a window or a dialog stays inside the press.
    Attempt([&] { act(SelectedItem); });
}

void MainMenu::act(int item) {
    // The Composer and the Player replace the menu, so it is closed first; Config and Version open
    // over it. A value that no case names does nothing.
    switch (static_cast<MenuItem>(item)) {
        case MenuItem::Composer:
            host_.closeWindow();
            host_.openComposer();
            break;
        case MenuItem::Player:
            host_.closeWindow();
            host_.openPlayer();
            break;
        case MenuItem::Config:
            host_.openConfig();
            break;
        case MenuItem::Version:
            services_.dialogs.messageBox(VersionBoxText(), MessageButtons::Ok,
                                         MessageIcon::Information, {});
            break;
        case MenuItem::Website:
            ShellOpen(services_.shell, MakerHomePage());
            break;
    }
}

void MainMenu::BuildMenuBackground() {
    window_.clear();
    const QImage background(QString::fromStdString(services_.backgroundFile));
    // Without the picture the icons are not blended in either.
    if (background.isNull()) return;
    window_.drawImage(background.convertToFormat(QImage::Format_RGB32), 0, 0, background.width(),
                      background.height(), 0, 0);
    const QImage& icon = services_.icon;
    // An icon smaller than kMenuIconSize on either side is not blended, though the background is
    // still drawn.
    const bool hasIcon = icon.width() >= kMenuIconSize && icon.height() >= kMenuIconSize;
    for (int i = 0; hasIcon && i < kMenuItemCount; ++i) {
        for (int x = 0; x < kMenuIconSize; ++x) {
            for (int y = 0; y < kMenuIconSize; ++y) {
                const QRgb p = icon.pixel(x, y);
                const int wx = IconX[i] - 16 + x, wy = IconY[i] - 16 + y;
                const Rgb b = window_.pixel(wx, wy);
                // An even mix of icon and background in each channel: icon (200, 100, 0) over (0,
                // 0, 100) gives (100, 50, 50).
                window_.setPixel(
                    wx, wy, {(qRed(p) + b.r) / 2, (qGreen(p) + b.g) / 2, (qBlue(p) + b.b) / 2});
            }
        }
    }
    // Without a background picture this copy is never reached, and picBG_ keeps what it held,
    // which is black after the constructor.
    picBG_.copyFrom(window_, 0, 0, kMenuWidth, kMenuHeight, 0, 0);
}

void MainMenu::DrawMenuFrame() {
    // Each frame starts from the cached background, which erases the previous frame's strokes and
    // texts.
    window_.copyFrom(picBG_, 0, 0, kMenuWidth, kMenuHeight, 0, 0);
    drawTexts();
    drawAnimation();
    for (int i = 0; i < kMenuItemCount; ++i) DrawMenuItem(i);
    window_.setForeColor(kWhite);
    window_.setFont(kTitleFont, 16);
    printCentred(ShownTitle, 300);
    window_.setFont(kTitleFont, 10);
    printCentred(ShownDescription, 332);
    host_.frameReady();
}

void MainMenu::drawTexts() {
    window_.setForeColor(FrameTextColour(FrameCount));
    window_.setFont("Arial", 18, true);
    window_.setCurrent(4, 2);
    window_.print("Orvane");
    window_.setFont("Arial", 12, true);
    const std::string build = BuildText();
    window_.setCurrent(kMenuWidth - window_.textWidth(build) - 4, 12);
    window_.print(build);
    printCentred(MakerLine, 370);
}

void MainMenu::drawAnimation() {
    for (int i = -64; i <= 64; ++i) {
        const MenuStroke s = WaveSegment(i, FrameCount);
        window_.line(s.x1, s.y1, s.x2, s.y2, Grey(s.grey));
    }
    for (int i = -5; i <= 5; ++i) {
        const MenuStroke s = InnerSpoke(i, FrameCount);
        window_.line(s.x1, s.y1, s.x2, s.y2, Grey(s.grey));
    }
    for (int i = -5; i <= 5; ++i) {
        const MenuStroke s = OuterSpoke(i, FrameCount);
        window_.line(s.x1, s.y1, s.x2, s.y2, Grey(s.grey));
    }
}

void MainMenu::DrawMenuItem(int i) {
    window_.setFont("Arial", 11, true);
    const std::string& label = ItemLabel(i);
    const double w = window_.textWidth(label);
    window_.setForeColor(kShadow);
    // The grey shadow is printed 2 pixels right of and below the label, and the label is printed
    // over it. The selected item also gets its icon drawn unblended and a white label.
    window_.setCurrent(IconX[i] - w / 2 + 2, IconY[i] + 22);
    window_.print(label);
    Rgb colour = kLabel;
    if (i == SelectedItem) {
        if (!services_.icon.isNull()) {
            window_.drawImage(services_.icon, 0, 0, kMenuIconSize, kMenuIconSize, IconX[i] - 16,
                              IconY[i] - 16);
        }
        colour = kWhite;
    }
    window_.setForeColor(colour);
    window_.setCurrent(IconX[i] - w / 2, IconY[i] + 20);
    window_.print(label);
}

void MainMenu::printCentred(const std::string& text, double y) {
    // Centred on the surface's middle at height y, using the current font's measured width.
    window_.setCurrent(kMenuWidth / 2.0 - window_.textWidth(text) / 2.0, y);
    window_.print(text);
}

}  // namespace orvane
