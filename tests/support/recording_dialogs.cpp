/*
 * Stands in for the platform dialogs. Every call appends an Asked record to `asked`, runs the
 * `whileShowing` hook if one is set, then answers from the front of a scripted queue. Open and
 * save dialogs share fileAnswers, so they take their answers from one queue in the order they are
 * called.
 */
#include "tests/support/recording_dialogs.h"

namespace orvane::test {

MessageResult RecordingDialogs::messageBox(const std::string& text, MessageButtons buttons,
                                           MessageIcon, const std::string&) {
    asked.push_back({"message", text, {}, {}});
    if (whileShowing) whileShowing();
    // An Ok-only box takes no queued answer, so questionAnswers lines up with the questions alone.
    if (buttons == MessageButtons::Ok) return MessageResult::Ok;
    if (questionAnswers.empty()) return MessageResult::Yes;
    const MessageResult r = questionAnswers.front();
    questionAnswers.pop_front();
    return r;
}

std::string RecordingDialogs::openFile(const FileFilter& filter, const std::string&,
                                       const std::string& title) {
    asked.push_back({"open", title, filter.description + "|" + filter.pattern, {}});
    if (whileShowing) whileShowing();
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::string RecordingDialogs::saveFile(const std::vector<FileFilter>& filters, const std::string&,
                                       const std::string& title, const std::string& suffix) {
    std::string types;
    for (const FileFilter& f : filters) {
        // Joins the filters with a newline between them and none at the end, so a single filter
        // reads just "description|pattern".
        types += (types.empty() ? "" : "\n") + f.description + "|" + f.pattern;
    }
    asked.push_back({"save", title, types, suffix});
    if (whileShowing) whileShowing();
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

// Only the message-box texts, in the order they were shown; file dialogs are left out.
std::vector<std::string> RecordingDialogs::messages() const {
    std::vector<std::string> out;
    for (const auto& a : asked) {
        if (a.kind == "message") out.push_back(a.text);
    }
    return out;
}

}  // namespace orvane::test
