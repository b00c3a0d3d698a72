#include "platform/qt_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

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

// The suffix that a type's pattern gives names: "*.wav" -> "wav".
QString suffixOf(const FileFilter& f) {
    const QString pattern = QString::fromStdString(f.pattern);
    return pattern.startsWith("*.") ? pattern.mid(2) : QString();
}

// Qt's file dialog as a save dialog whose file type and name keep in step: a
// name typed with the suffix of one of the types chooses that type, and a
// name without one gets the suffix of the type chosen when the dialog ends
// ("Take 1.5" -> "Take 1.5.wav"; Qt's own default suffix goes only to a name
// without a dot). Qt's dialog, not the desktop's: only in it can the name
// be followed as it is typed.
class SaveDialog final : public QFileDialog {
  public:
    SaveDialog(QWidget* owner, const QString& title, const QString& folder,
               const std::vector<FileFilter>& types, const QString& firstSuffix)
        : QFileDialog(owner, title, folder) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        for (const FileFilter& f : types) {
            filters_ << filterText(f);
            suffixes_ << suffixOf(f);
        }
        setNameFilters(filters_);
        if (!filters_.isEmpty()) selectNameFilter(filters_[std::max(0, typeOf(firstSuffix))]);
        name_ = findChild<QLineEdit*>("fileNameEdit");
        if (auto* type = findChild<QComboBox*>("fileTypeCombo")) {
            // Qt's own answer to a type chosen takes any dot in the name for a
            // suffix and replaces what follows it ("Take 1.5" -> "Take 1.wav").
            disconnect(type, &QComboBox::activated, this, nullptr);
            connect(type, &QComboBox::activated, this, [this](int index) { chooseType(index); });
        }
        if (name_) {
            connect(name_, &QLineEdit::textEdited, this,
                    [this](const QString& text) { followTypedName(text); });
        }
    }

    void accept() override {
        const QStringList files = selectedFiles();
        const int chosen = filters_.indexOf(selectedNameFilter());
        if (name_ && chosen >= 0 && !files.isEmpty() && !QFileInfo(files.first()).isDir() &&
            typeOf(QFileInfo(files.first()).suffix()) < 0) {
            // Added to the name as typed, so that Qt asks before replacing a
            // file by the name that is written. A file of the typed name,
            // selected in the list as it was typed, would win over it.
            QString text = name_->text();
            if (!text.endsWith('.')) text += '.';
            text += suffixes_[chosen];
            selectFile(text);
            name_->setText(text);  // which selectFile() leaves alone while it has the focus
        }
        QFileDialog::accept();
    }

  private:
    // The type whose suffix this is, in any case; -1 for none.
    int typeOf(const QString& suffix) const {
        for (int i = 0; i < suffixes_.size(); ++i) {
            if (!suffix.isEmpty() && suffixes_[i].compare(suffix, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }

    // A name that has one of the types' suffixes takes the new type's.
    void chooseType(int index) {
        const QString text = name_ ? name_->text() : QString();
        selectNameFilter(filters_[index]);  // lists the files of that type
        if (!name_) return;
        const QString suffix = QFileInfo(text).suffix();
        const bool typed = typeOf(suffix) >= 0;
        name_->setText(typed ? text.chopped(suffix.size()) + suffixes_[index] : text);
    }

    void followTypedName(const QString& text) {
        const int typed = typeOf(QFileInfo(text).suffix());
        if (typed < 0 || filters_[typed] == selectedNameFilter()) return;
        const int cursor = name_->cursorPosition();
        selectNameFilter(filters_[typed]);
        // Qt writes the type's suffix over the one typed ("take.WAV").
        name_->setText(text);
        name_->setCursorPosition(cursor);
    }

    QStringList filters_, suffixes_;
    QLineEdit* name_ = nullptr;
};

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
    SaveDialog dialog(owner_, QString::fromStdString(title), QString::fromStdString(initialFolder),
                      filters, QString::fromStdString(defaultSuffix));
    // QFileDialog asks before replacing an existing file unless told otherwise.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace orvane
