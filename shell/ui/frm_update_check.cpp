#include "shell/ui/frm_update_check.h"

#include <QCoreApplication>
#include <QLabel>

#include "platform/qt_window.h"

namespace orvane {

frmUpdateCheck::frmUpdateCheck(Http& http, Shell& shell, UpdateServer server, Dialogs* dialogs)
    : ownDialogs_(this) {
    check_ = std::make_unique<UpdateCheck>(
        static_cast<UpdateCheckHost&>(*this),
        UpdateCheckServices{http, dialogs ? *dialogs : ownDialogs_, shell}, std::move(server));
    setWindowTitle(TrQ("frmUpdateCheck", "Update Checker"));
    // A tool window stays out of the task bar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(312, 35);
    lblMessage = new QLabel(TrQ("UpdateCheck", UpdateCheck::kFirstText), this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setGeometry(8, 8, 293, 17);
    CentreOnScreen(*this);
}

frmUpdateCheck::~frmUpdateCheck() = default;

void frmUpdateCheck::showWindow() {
    show();
    paintNow();
}

void frmUpdateCheck::setMessage(const std::string& text) {
    lblMessage->setText(QString::fromStdString(text));
    paintNow();
}

void frmUpdateCheck::closeWindow() {
    close();
}

// The check blocks the one thread; let the window paint each text, but run
// no handler of the user's input meanwhile.
void frmUpdateCheck::paintNow() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orvane
