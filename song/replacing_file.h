#pragma once

#include <string>
#include <string_view>

#include "platform/posix_file.h"
#include "platform/result.h"

namespace orvane {

// A file written out of sight in the folder of its final name and given that
// name only once it is complete, so that a failed or interrupted export never
// leaves a half file under that name (and an older file of that name stays as
// it was). Without commit() the file goes.
//
// It is written as an unnamed file (O_TMPFILE), which even a kill leaves
// nothing of; where the folder's file system cannot make one, under a hidden
// temporary name beside the final one, which only a kill leaves behind.
class ReplacingFile {
  public:
    enum class Hiding { Unnamed, TemporaryName };

    // `hiding` is for trying the fallback; Unnamed falls back by itself.
    explicit ReplacingFile(std::string path, Hiding hiding = Hiding::Unnamed);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the file could not be made, or after a failure.
    bool ok() const { return fd_.valid() && error_.empty(); }
    // Why it failed, in words.
    const std::string& error() const { return error_; }
    // It failed because the name is that of a folder (error() says so too).
    bool nameIsAFolder() const { return nameIsAFolder_; }
    // The open file, for writers that take a descriptor.
    int fd() const { return fd_.get(); }

    bool write(std::string_view bytes);
    // Records a failure of a writer that used fd().
    void fail(std::string why);
    // Flushes the file to disk and gives it its name; or says why it failed
    // (also when an earlier write did).
    Status commit();

  private:
    bool openUnnamed(const std::string& folder);
    bool openTemporaryName();
    bool linkUnnamed();
    void discard();

    std::string path_;
    std::string temporary_;  // the hidden name, once the file has one
    FileDescriptor fd_;
    bool unnamed_ = false;
    bool nameIsAFolder_ = false;
    std::string error_;
};

}  // namespace orvane
