#pragma once

#include <string>
#include <vector>

namespace orvane {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Critical };
enum class MessageResult { Ok, Yes, No };

struct FileFilter {
    std::string description;  // e.g. "OVS File(*.ovs)"
    std::string pattern;      // e.g. "*.ovs"
};

// Modal dialogs of one owner window. Every call waits until the dialog closes.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // An empty title means the program's own title.
    virtual MessageResult messageBox(const std::string& text, MessageButtons buttons,
                                     MessageIcon icon, const std::string& title) = 0;
    // The chosen existing file, or empty when cancelled.
    virtual std::string openFile(const FileFilter& filter, const std::string& initialFolder,
                                 const std::string& title) = 0;
    // The chosen path, or empty when cancelled. The file types are offered in
    // the order of `filters`, the one whose pattern is "*.<defaultSuffix>"
    // chosen at first (else the first). The path ends in the suffix of one of
    // the types: a name typed with one keeps it, any other gets the suffix of
    // the type chosen when the dialog ends ("Take 1.5" -> "Take 1.5.wav").
    // Asks before replacing an existing file of that path.
    virtual std::string saveFile(const std::vector<FileFilter>& filters,
                                 const std::string& initialFolder, const std::string& title,
                                 const std::string& defaultSuffix) = 0;

    MessageResult message(const std::string& text) {
        return messageBox(text, MessageButtons::Ok, MessageIcon::None, {});
    }
};

}  // namespace orvane
