#pragma once

#include <QWidget>
#include <memory>

#include "composer/composer.h"
#include "platform/qt_dialogs.h"

namespace orvane {

struct AppServices;

// The Composer window: turns Qt's events into the Composer's handlers and
// shows what it draws.
class frmMain final : public QWidget {
public:
    explicit frmMain(AppServices& app);
    ~frmMain() override;

    Composer& composer() { return *composer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QtDialogs dialogs_;
    std::unique_ptr<Composer> composer_;
    bool loaded_ = false;
};

}  // namespace orvane
