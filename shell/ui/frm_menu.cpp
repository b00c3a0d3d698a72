/*
 * Qt window around MainMenu: the constructor builds the menu with this window as its MenuHost, the
 * event handlers pass close, mouse and paint events on to the menu, and the MenuHost methods carry
 * the menu's requests back to Qt and to the openers. Load only forwards to the menu, which drives
 * showing, caption and closing through these methods.
 */
#include "shell/ui/frm_menu.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "dialogs/app_services.h"
#include "platform/program_folder.h"
#include "platform/qt_window.h"
#include "shell/ui/frm_update_check.h"

namespace orvane {
namespace {

// A Qt resource path; should the resource be absent, the image is null.
QImage MenuIcon() {
    return QImage(":/orvane/shell/menu_icon.png");
}

}  // namespace

frmMenu::frmMenu(AppServices& app, Http& http, Shell& shell, MenuOpeners openers, Dialogs* dialogs)
    : app_(app),
      http_(http),
      shell_(shell),
      openers_(std::move(openers)),
      ownDialogs_(this),
      dialogs_(dialogs ? dialogs : &ownDialogs_) {
    // Made in the body, after dialogs_ is settled, because the menu's services keep a reference to
    // whichever dialogs are in use.
    menu_ = std::make_unique<MainMenu>(
        static_cast<MenuHost&>(*this),
        MenuServices{app.clock, app.pump, *dialogs_, shell, ProgramFile("bg.bmp"), MenuIcon()});
    setFixedSize(kMenuWidth, kMenuHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setMouseTracking(true);
    // Every pixel comes from the menu's image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CentreOnScreen(*this);
}

frmMenu::~frmMenu() = default;

void frmMenu::closeEvent(QCloseEvent* event) {
    // Always accepted: the menu only raises its flag, and its frame loop stops at the next wait.
    menu_->CloseRequest();
    event->accept();
}

void frmMenu::mouseMoveEvent(QMouseEvent* e) {
    menu_->MouseMove(static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
}

void frmMenu::mousePressEvent(QMouseEvent* e) {
    menu_->MouseDown(MouseButtonNumber(e->button()), static_cast<float>(e->position().x()),
                     static_cast<float>(e->position().y()));
}

void frmMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, menu_->image());
}

bool frmMenu::runUpdateSchedule() {
    const auto check = [this] {
        // Its own message boxes when the menu has Qt's: the menu is not shown yet.
        frmUpdateCheck window(http_, shell_, ReadUpdateServer(app_.settings),
                              dialogs_ == &ownDialogs_ ? nullptr : dialogs_);
        return window.CheckUpdate();
    };
    const auto now = [] { return QDateTime::currentDateTime(); };
    // False only when the schedule reports EndProgram; a skipped or failed check lets the menu go
    // on.
    return RunUpdateSchedule(app_.settings, now, check) == UpdateOutcome::Continue;
}

void frmMenu::centreWindow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres horizontally only and keeps the current top; with no primary screen the window
        // stays where it is.
        move(area.center().x() - width() / 2, y());
    }
}

void frmMenu::showWindow() {
    show();
}

void frmMenu::setCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void frmMenu::closeWindow() {
    close();
}

void frmMenu::frameReady() {
    update();
}

void frmMenu::openComposer() {
    if (openers_.composer) openers_.composer();
}

void frmMenu::openPlayer() {
    if (openers_.player) openers_.player();
}

void frmMenu::openConfig() {
    if (openers_.config) openers_.config(this);
}

}  // namespace orvane
