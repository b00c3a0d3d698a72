#pragma once

#include <QWidget>
#include <memory>

#include "composer/composer.h"
#include "composer/keyboard_input.h"
#include "composer/screen/composer_screen.h"
#include "midi/own_ports.h"
#include "platform/qt_dialogs.h"
#include "platform/qt_shell.h"
#include "platform/surface.h"

namespace orvane {

struct AppServices;

// The Composer's code for a Qt key: the arrows and F1..F3 get the codes the
// Composer acts on; any other key a code outside that set.
int ComposerKeyCode(int qtKey);

// Offers each take that an earlier run left unsaved (it crashed or was
// killed while recording) for saving, in the take's own save dialog; for the
// start of the program, before any window shows.
void OfferUnsavedTakesAtStart(const SettingsStore& settings);

// The Composer window: turns Qt's events into the Composer's handlers and
// shows what it draws.
//
// A performance loop runs inside the key or mouse handler that started it, and
// a modal window inside a handler as well. Closing the window meanwhile only
// asks the loop to end; a window that is to be deleted on close is deleted
// once no such handler is running any more.
class frmMain final : public QWidget {
  public:
    explicit frmMain(AppServices& app);
    ~frmMain() override;

    Composer& composer() { return *composer_; }
    // The window's picture as last drawn.
    const QImage& frame() const { return window_.image(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Backtab are keys like any other here: there is no control to move to.
    bool focusNextPrevChild(bool next) override;

  private:
    class HandlerScope;

    void holdOwnPorts();
    void drawScreen();
    void composeFrame();
    void showHelp();
    void showOption();

    QtDialogs dialogs_;
    QtShell shell_;
    AppServices& app_;
    // Outlives the Composer, which hands it the take's lines.
    TakeRecovery recovery_{TakeRecoveryFolder()};
    std::unique_ptr<Composer> composer_;
    ComposerScreen screen_;
    Surface window_{kWindowWidth, kWindowHeight};
    bool drawn_ = false;
    // The frame was drawn for the paint that follows it at once.
    bool frameFresh_ = false;
    bool loaded_ = false;
    int runningHandlers_ = 0;
    bool deleteWhenIdle_ = false;
    // Orvane's own ports while the window is open: a keyboard plays the
    // Composer through them, and they carry its clock.
    std::unique_ptr<OwnPorts::Hold> ownPorts_;
    std::unique_ptr<KeyboardInput> keyboard_;
};

}  // namespace orvane
