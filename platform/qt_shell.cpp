/*
 * Implements Shell with Qt: opens URLs with the desktop's handler, starts programs detached, and
 * looks up programs on the executable search path.
 */
#include "platform/qt_shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace orvane {

bool QtShell::openUrl(const std::string& url) {
    // StrictMode makes QUrl mark malformed text invalid rather than correcting it tolerantly.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool QtShell::startDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

bool QtShell::hasProgram(const std::string& program) const {
    // findExecutable returns an empty string when no executable of that name is on the search
    // path.
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace orvane
