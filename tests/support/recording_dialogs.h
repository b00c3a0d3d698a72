#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace orvane::test {

// Dialogs that answer from a script and remember what they were asked.
class RecordingDialogs final : public Dialogs {
  public:
    struct Asked {
        std::string kind;    // "message", "open", "save"
        std::string text;    // the message text or the dialog title
        std::string filter;  // "description|pattern", one a line for a save dialog
        std::string defaultSuffix;
    };

    MessageResult messageBox(const std::string& text, MessageButtons buttons, MessageIcon icon,
                             const std::string& title) override;
    std::string openFile(const FileFilter& filter, const std::string& initialFolder,
                         const std::string& title) override;
    std::string saveFile(const std::vector<FileFilter>& filters, const std::string& initialFolder,
                         const std::string& title, const std::string& defaultSuffix) override;

    // Answers for the next file dialogs, in order; empty means cancel.
    std::deque<std::string> fileAnswers;
    // Answers for the next Yes/No questions; Yes when none is left.
    std::deque<MessageResult> questionAnswers;
    // Runs while a dialog is showing (as a modal window would let time pass).
    std::function<void()> whileShowing;

    std::vector<Asked> asked;
    std::vector<std::string> messages() const;
};

}  // namespace orvane::test
