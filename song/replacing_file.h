#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace orvane {

// A file written under a temporary name in the folder of its final name and
// renamed to it only once it is complete, so that a failed or interrupted
// export never leaves a half file under that name (and an older file of that
// name stays as it was). Without commit() the temporary file goes.
class ReplacingFile {
  public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the temporary file could not be made, or after a failure.
    bool ok() const { return fd_ >= 0 && error_.empty(); }
    // Why it failed, in words.
    const std::string& error() const { return error_; }
    // The open temporary file, for writers that take a descriptor.
    int fd() const { return fd_; }

    bool write(std::string_view bytes);
    // Records a failure of a writer that used fd().
    void fail(std::string why);
    // Flushes the file to disk and gives it its name; or says why it failed
    // (also when an earlier write did).
    Status commit();

  private:
    void discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    std::string error_;
};

}  // namespace orvane
