#pragma once

#include <string>
#include <vector>

namespace orvane {

class Shell {
  public:
    virtual ~Shell() = default;
    // Opens a web page in the user's browser.
    virtual bool openUrl(const std::string& url) = 0;
    // Starts a program without waiting for it and without a shell in between.
    virtual bool startDetached(const std::string& program,
                               const std::vector<std::string>& args) = 0;
    // Whether `program` can be found on the PATH.
    virtual bool hasProgram(const std::string& program) const = 0;
};

}  // namespace orvane
