/*
 * Declares the Qt-backed Shell, which opens URLs, starts detached processes and looks up programs
 * by name.
 */
#pragma once

#include "platform/shell.h"

namespace orvane {

class QtShell final : public Shell {
  public:
    bool openUrl(const std::string& url) override;
    bool startDetached(const std::string& program, const std::vector<std::string>& args) override;
    bool hasProgram(const std::string& program) const override;
};

}  // namespace orvane
