#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orvane {
namespace {

// Gives the file `from` the name `to` unless a file has that name already.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Some file systems (NFS among them) cannot rename so; a link can.
    if ((errno != EINVAL && errno != ENOSYS) || ::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

bool FileDescriptor::close() {
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close() fails, EINTR too: a
    // second close could hit a descriptor another thread has opened since.
    const int closed = ::close(std::exchange(fd_, -1));
    return closed == 0;
}

int FileDescriptor::release() {
    return std::exchange(fd_, -1);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // Only a write of nothing writes nothing; taken for a failure
            // rather than tried for ever.
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolder(folder.parent_path())) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

LockedFile CreateLockedFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix) {
    if (!MakeFolder(folder)) return {};
    std::string hidden = folder + "/." + prefix + "XXXXXX" + suffix;
    FileDescriptor fd(::mkostemps(hidden.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) return {};
    std::string path = folder + "/" + hidden.substr(folder.size() + 2);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !RenameWithoutReplacing(hidden, path)) {
        ::unlink(hidden.c_str());
        return {};
    }
    return {std::move(fd), std::move(path)};
}

FileDescriptor LockOrphan(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return {};
    struct stat opened = {};
    struct stat named = {};
    // Removed or replaced between the open and the lock: its owner saved it.
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::stat(path.c_str(), &named) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return {};
    }
    return fd;
}

}  // namespace orvane
