/*
 * Passes a document or web address straight to the shell's opener.
 */
#include "shell/mod_execute.h"

namespace orvane {

void ShellOpen(Shell& shell, const std::string& target) {
    shell.openUrl(target);
}

}  // namespace orvane
