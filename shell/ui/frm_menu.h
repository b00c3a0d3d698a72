#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/http.h"
#include "platform/qt_dialogs.h"
#include "platform/shell.h"
#include "shell/main_menu.h"

namespace orvane {

struct AppServices;

// The windows the menu leads to, made by whoever knows them.
struct MenuOpeners {
    std::function<void()> composer;             // shows the Composer, modeless
    std::function<void()> player;               // shows the Player, modeless
    std::function<void(QWidget* menu)> config;  // the device dialog, modal over the menu
};

// The main menu window: turns Qt's events into the menu's handlers and shows
// the frames it draws. Load runs the menu's whole life; the window must not be
// destroyed before Load has returned.
class frmMenu final : public QWidget, private MenuHost {
  public:
    // `dialogs` answers the message boxes of the menu and of the update check;
    // null means Qt's own.
    frmMenu(AppServices& app, Http& http, Shell& shell, MenuOpeners openers,
            Dialogs* dialogs = nullptr);
    ~frmMenu() override;

    MenuLoadResult Load() { return menu_->Load(); }
    MainMenu& menu() { return *menu_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool runUpdateSchedule() override;
    void centreWindow() override;
    void showWindow() override;
    void setCaption(const std::string& text) override;
    void closeWindow() override;
    void frameReady() override;
    void openComposer() override;
    void openPlayer() override;
    void openConfig() override;

    AppServices& app_;
    Http& http_;
    Shell& shell_;
    MenuOpeners openers_;
    QtDialogs ownDialogs_;
    Dialogs* dialogs_;
    std::unique_ptr<MainMenu> menu_;
};

}  // namespace orvane
