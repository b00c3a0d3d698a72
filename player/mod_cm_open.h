#pragma once

#include <string>

#include "platform/dialogs.h"

namespace orvane {

// The Player's open-file dialog.
struct modCMOpen {
    // The full path of the chosen existing file, or empty when the user
    // cancels or the dialog fails. `dialogs` belongs to the owner window.
    static std::string ShowOpenDialog(Dialogs& dialogs, const FileFilter& filter,
                                      const std::string& initialFolder, const std::string& title) {
        return dialogs.openFile(filter, initialFolder, title);
    }
};

}  // namespace orvane
