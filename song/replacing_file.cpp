#include "song/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvane {
namespace {

std::string systemError() {
    return std::strerror(errno);
}

// The mode a newly created file gets: read and write for all, less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    namespace fs = std::filesystem;
    const fs::path target(path_);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error_ = "it is a folder";
        return;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden name beside the target: ".song.wav.Ab12Cd".
    std::string hidden = target.filename().string();
    hidden.insert(hidden.begin(), '.');
    hidden.append(".XXXXXX");
    const std::string pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        error_ = systemError();
        return;
    }
    temporary_ = name.data();
    struct stat existing {};
    const mode_t mode =
        stat(path_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newFileMode();
    fchmod(fd_, mode);
}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::write(std::string_view bytes) {
    while (ok() && !bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(systemError());
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
}

void ReplacingFile::fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
}

Status ReplacingFile::commit() {
    if (!ok()) return Status::Failed(error_.empty() ? "the file is not open" : error_);
    if (fsync(fd_) != 0) fail(systemError());
    if (::close(fd_) != 0) fail(systemError());
    fd_ = -1;
    if (error_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(systemError());
    }
    if (!error_.empty()) {
        discard();
        return Status::Failed(error_);
    }
    temporary_.clear();
    return {};
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace orvane
