#include "platform/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace orvane {
namespace {

const char* kProgramTitle = "Orvane";

// Qt reads the pattern from the parentheses at the end of the description;
// descriptions such as "OVS File(*.ovs)" carry them already.
QString filterText(const FileFilter& f) {
    const std::string tail = "(" + f.pattern + ")";
    if (f.description.size() >= tail.size() &&
        f.description.compare(f.description.size() - tail.size(), tail.size(), tail) == 0) {
        return QString::fromStdString(f.description);
    }
    return QString::fromStdString(f.description + " " + tail);
}

}  // namespace

MessageResult QtDialogs::messageBox(const std::string& text, MessageButtons buttons,
                                    MessageIcon icon, const std::string& title) {
    QMessageBox box(owner_);
    box.setWindowTitle(title.empty() ? kProgramTitle : QString::fromStdString(title));
    box.setText(QString::fromStdString(text).replace("\r\n", "\n"));
    box.setIcon(icon == MessageIcon::Information ? QMessageBox::Information
                : icon == MessageIcon::Critical  ? QMessageBox::Critical
                                                 : QMessageBox::NoIcon);
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes, wherever the desktop puts the buttons.
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageResult::Ok;
}

std::string QtDialogs::openFile(const FileFilter& filter, const std::string& initialFolder,
                                const std::string& title) {
    QFileDialog dialog(owner_, QString::fromStdString(title), QString::fromStdString(initialFolder),
                       filterText(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

std::string QtDialogs::saveFile(const std::vector<FileFilter>& filters,
                                const std::string& initialFolder, const std::string& title,
                                const std::string& defaultSuffix) {
    QStringList types;
    for (const FileFilter& f : filters) types << filterText(f);
    QFileDialog dialog(owner_, QString::fromStdString(title),
                       QString::fromStdString(initialFolder));
    dialog.setNameFilters(types);
    if (!types.isEmpty()) dialog.selectNameFilter(types.first());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    // QFileDialog asks before replacing an existing file unless told otherwise.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace orvane
