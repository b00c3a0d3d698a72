#pragma once

#include <QWidget>
#include <memory>

#include "platform/qt_dialogs.h"
#include "shell/update_check.h"

class QLabel;

namespace orvane {

// The small window that shows how the update check is getting on. It exists
// for one check only.
class frmUpdateCheck final : public QWidget, private UpdateCheckHost {
  public:
    // `dialogs` answers the check's message boxes; null means Qt's own, owned
    // by this window.
    frmUpdateCheck(Http& http, Shell& shell, UpdateServer server, Dialogs* dialogs = nullptr);
    ~frmUpdateCheck() override;

    // The whole check; see UpdateCheck::CheckUpdate.
    UpdateOutcome CheckUpdate() { return check_->CheckUpdate(); }

    QLabel* lblMessage = nullptr;

  private:
    void showWindow() override;
    void setMessage(const std::string& text) override;
    void closeWindow() override;
    void paintNow();

    QtDialogs ownDialogs_;
    std::unique_ptr<UpdateCheck> check_;
};

}  // namespace orvane
