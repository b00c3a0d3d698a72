#pragma once

#include <string>

#include "platform/shell.h"

namespace orvane {

// Opens a document or web address with the desktop's default program. What
// comes of it is not looked at: there is nothing the caller could do.
void ShellOpen(Shell& shell, const std::string& target);

}  // namespace orvane
