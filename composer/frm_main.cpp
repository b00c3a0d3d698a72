/*
 * Hosts the Composer in a fixed 600 by 400 white window centred on the primary screen, and passes
 * Qt's show, close and mouse events on to it. The Composer is built from the application's
 * services and this window's dialogs, then loaded on the first show only.
 */
#include "composer/frm_main.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "platform/app_services.h"
#include "platform/number_text.h"
#include "platform/program_folder.h"
#include "platform/version.h"

namespace orvane {
namespace {

// Left, right and middle become 1, 2 and 4; any other button becomes 0.
int buttonNumber(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return 1;
        case Qt::RightButton: return 2;
        case Qt::MiddleButton: return 4;
        default: return 0;
    }
}

}  // namespace

// dialogs_ is declared before composer_, so it is built before the Composer receives it.
frmMain::frmMain(AppServices& app) : dialogs_(this) {
    composer_ = std::make_unique<Composer>(ComposerServices{
        app.midi, app.settings, dialogs_, app.clock, app.pump, ProgramFolder(), UserDecimalPoint()});
    setFixedSize(600, 400);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // For example, an available centre of (960, 540) minus this rect's centre (299, 199) puts
        // the top-left at (661, 341).
        move(screen->availableGeometry().center() - rect().center());
    }
}

frmMain::~frmMain() = default;

void frmMain::showEvent(QShowEvent*) {
    // A window can be shown more than once, so loaded_ keeps Load to the first show.
    if (loaded_) return;
    loaded_ = true;
    setWindowTitle(QString::fromStdString(VersionLabel()));
    composer_->Load();
}

void frmMain::closeEvent(QCloseEvent* event) {
    composer_->CloseRequest();
    // The window closes after CloseRequest whatever it does.
    event->accept();
}

void frmMain::mousePressEvent(QMouseEvent* e) {
    composer_->MouseDown(buttonNumber(e->button()), static_cast<float>(e->position().x()),
                         static_cast<float>(e->position().y()));
}

void frmMain::mouseMoveEvent(QMouseEvent* e) {
    composer_->MouseMove(static_cast<float>(e->position().x()),
                         static_cast<float>(e->position().y()));
}

void frmMain::mouseReleaseEvent(QMouseEvent* e) {
    composer_->MouseUp(buttonNumber(e->button()), static_cast<float>(e->position().x()),
                       static_cast<float>(e->position().y()));
}

void frmMain::paintEvent(QPaintEvent*) {}

}  // namespace orvane
