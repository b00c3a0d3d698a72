#pragma once

#include <QImage>
#include <array>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/shell.h"
#include "platform/surface.h"

namespace orvane {

inline constexpr int kMenuWidth = 600;
inline constexpr int kMenuHeight = 400;
inline constexpr int kMenuItemCount = 5;
inline constexpr int kNoMenuItem = -1;
inline constexpr int kMenuIconSize = 32;
// The single-precision 0.05 s between frames: at most 20 frames a second.
inline constexpr double kMenuFrameInterval = static_cast<double>(0.05f);

enum class MenuItem { Composer = 0, Player = 1, Config = 2, Version = 3, Website = 4 };

// How the menu's life ended: closed (by its close box, or to open the Composer
// or the Player), or the program is to end at once because the user went to
// download a newer version before the menu was shown.
enum class MenuLoadResult { Closed, ProgramEnds };

// What the menu asks of its window and of the rest of the program.
class MenuHost {
  public:
    virtual ~MenuHost() = default;
    // False when the program is to end now.
    virtual bool runUpdateSchedule() = 0;
    virtual void centreWindow() = 0;
    virtual void showWindow() = 0;
    virtual void setCaption(const std::string& text) = 0;
    // The window's close request must reach MainMenu::CloseRequest.
    virtual void closeWindow() = 0;
    // The window's image holds a new frame to be shown.
    virtual void frameReady() = 0;
    virtual void openComposer() = 0;
    virtual void openPlayer() = 0;
    // Modal: returns when the dialog is closed.
    virtual void openConfig() = 0;
};

struct MenuServices {
    const Clock& clock;
    EventPump& pump;
    Dialogs& dialogs;
    Shell& shell;
    std::string backgroundFile;  // bg.bmp in the program folder
    QImage icon;                 // the 32 x 32 item icon
};

// One line of the animation, with its grey level.
struct MenuStroke {
    float x1, y1, x2, y2;
    int grey;
};

// The grey of the product name, build text and maker line: rising from 140
// over the first 50 frames, then white.
Rgb FrameTextColour(int frameCount);
// Segment i (-64..64) of the waveform.
MenuStroke WaveSegment(int i, int frameCount);
// Spoke i (-5..5) of the inner and of the outer arc.
MenuStroke InnerSpoke(int i, int frameCount);
MenuStroke OuterSpoke(int i, int frameCount);
// "Build." and the version number, as in the version label.
std::string BuildText();
// The text of the version box.
std::string VersionBoxText();

// The main menu's state and drawing, behind the window frmMenu. Its whole life
// runs inside Load: the update schedule, the background, then the frame loop
// until a close request.
class MainMenu {
  public:
    MainMenu(MenuHost& host, MenuServices services);
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    MenuLoadResult Load();
    // Never refused; the frame loop ends at its next wait.
    void CloseRequest() { MenuClosing = true; }
    void MouseMove(float x, float y);
    // Any button acts.
    void MouseDown(int button, float x, float y);

    void FillItems();
    void HitTest(float x, float y);
    void BuildMenuBackground();
    void DrawMenuFrame();
    void DrawMenuItem(int i);

    // Index -1 is the title shown when no item is under the pointer.
    const std::string& ItemLabel(int i) const { return itemLabel_.at(i + 1); }
    const std::string& ItemDescription(int i) const { return itemDescription_.at(i + 1); }

    // The window's image and the prepared background.
    const QImage& image() const { return window_.image(); }
    const Surface& picBG() const { return picBG_; }

    std::array<int, kMenuItemCount> IconX{};
    std::array<int, kMenuItemCount> IconY{};
    int SelectedItem = kNoMenuItem;
    std::string ShownTitle;
    std::string ShownDescription;
    std::string MakerLine;
    int FrameCount = 0;
    bool MenuClosing = false;

  private:
    void runFrameLoop(double deadline);
    void act(int item);
    void drawTexts();
    void drawAnimation();
    void printCentred(const std::string& text, double y);

    MenuHost& host_;
    MenuServices services_;
    Surface window_;
    Surface picBG_;
    std::array<std::string, kMenuItemCount + 1> itemLabel_;
    std::array<std::string, kMenuItemCount + 1> itemDescription_;
};

}  // namespace orvane
