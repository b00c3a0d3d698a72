#include "song/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace orvane {
namespace {

std::string systemError() {
    return std::strerror(errno);
}

// A fresh hidden name in the folder of `path`: ".orvane-Ab12Cd". Of a fixed
// length rather than the final name plus a suffix, so that any name the file
// system takes (up to 255 bytes) still has room for its hidden one.
std::string hiddenNameBeside(const std::string& path) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = ".orvane-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    return (std::filesystem::path(path).parent_path() / name).string();
}

// Tries fresh hidden names beside `path` until `make` succeeds with one or
// fails for another reason than that the name is taken.
template <typename Make>
std::string firstFreeName(const std::string& path, Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hiddenNameBeside(path);
        if (make(name)) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path, Hiding hiding) : path_(std::move(path)) {
    namespace fs = std::filesystem;
    const fs::path target(path_);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        nameIsAFolder_ = true;
        error_ = "it is a folder";
        return;
    }
    // A name too long for the folder fails here, before anything is written.
    struct stat existing {};
    if (stat(path_.c_str(), &existing) != 0 && errno == ENAMETOOLONG) {
        error_ = systemError();
        return;
    }
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const bool opened = (hiding == Hiding::Unnamed && openUnnamed(folder)) || openTemporaryName();
    if (!opened) {
        error_ = systemError();
        return;
    }
    // A new file has 0666 less the umask, as the kernel makes any; a
    // replaced one keeps its permissions.
    if (stat(path_.c_str(), &existing) == 0) fchmod(fd_.get(), existing.st_mode & 07777);
}

// O_TMPFILE; linking it in later goes through /proc, so it is used only
// where that is mounted.
bool ReplacingFile::openUnnamed(const std::string& folder) {
    if (access("/proc/self/fd", X_OK) != 0) return false;
    fd_ = FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    unnamed_ = fd_.valid();
    return unnamed_;
}

bool ReplacingFile::openTemporaryName() {
    const std::string name = firstFreeName(path_, [&](const std::string& candidate) {
        const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
        fd_ = FileDescriptor(::open(candidate.c_str(), flags, 0666));
        return fd_.valid();
    });
    if (name.empty()) return false;
    temporary_ = name;
    return true;
}

// Gives the unnamed file a hidden name, from which commit() renames it over
// the final one, as a link cannot replace a file.
bool ReplacingFile::linkUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    temporary_ = firstFreeName(path_, [&](const std::string& candidate) {
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (temporary_.empty()) fail(systemError());
    return !temporary_.empty();
}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::write(std::string_view bytes) {
    if (ok() && !WriteAll(fd_.get(), bytes)) fail(systemError());
    return ok();
}

void ReplacingFile::fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
}

Status ReplacingFile::commit() {
    if (!ok()) return Status::Failed(error_.empty() ? "the file is not open" : error_);
    if (fsync(fd_.get()) != 0) fail(systemError());
    if (error_.empty() && unnamed_) linkUnnamed();
    if (!fd_.close()) fail(systemError());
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
    fd_.close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace orvane
