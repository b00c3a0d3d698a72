#pragma once

#include "platform/dialogs.h"

class QWidget;

namespace orvane {

// Qt's message box and file dialogs, owned by one window (may be null).
class QtDialogs final : public Dialogs {
  public:
    explicit QtDialogs(QWidget* owner) : owner_(owner) {}
    MessageResult messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                             const std::string& title) override;
    std::string openFile(const FileFilter& filter, const std::string& initialFolder,
                         const std::string& title) override;
    std::string saveFile(const std::vector<FileFilter>& filters, const std::string& initialFolder,
                         const std::string& title, const std::string& defaultSuffix) override;

  private:
    QWidget* owner_;
};

}  // namespace orvane
