#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

// The POSIX file calls that the program's own files need beyond what Qt and
// the standard library offer: descriptors to hand to C libraries, locks, and
// writes that a signal may cut short. A failed call leaves errno as the
// system set it.
namespace orvane {

// Owns an open file descriptor and closes it when it goes; moving hands the
// descriptor over. An empty one holds -1.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    // Takes `fd` over; -1 (a failed open) gives an empty one.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes it now. False when close() failed, which for a file just
    // written may be the only word of a write that did not reach the disk;
    // the descriptor is gone either way. An empty one leaves errno alone.
    bool close();
    // Gives the descriptor up without closing it.
    int release();

  private:
    int fd_ = -1;
};

// Writes all of `bytes` to `fd`, going on after a write that a signal or a
// full pipe cut short. False on an error.
bool WriteAll(int fd, std::string_view bytes);

// Makes `folder` and its missing parents, private to the user as the
// desktop's state folders are (0700). True when it is there.
bool MakeFolder(const std::filesystem::path& folder);

// A file made new and locked (flock, exclusive), and its name.
struct LockedFile {
    FileDescriptor fd;  // empty when it could not be made
    std::string path;   // empty then too
};

// Makes `folder`/PREFIX******SUFFIX, the six characters chosen to make the
// name new, in `folder` and its missing parents (see MakeFolder), open for
// reading and writing as a lock on NFS needs. It is made and locked under a
// hidden name (the same with a dot before it), which no search for such files
// looks at, and only then takes its own name: whoever looks for such files
// never finds it unlocked.
LockedFile CreateLockedFile(const std::string& folder, const std::string& prefix,
                            const std::string& suffix);

// The file at `path`, opened and locked (flock, exclusive) when it is a
// regular file that no other open file holds locked, as one whose program is
// gone; else an empty descriptor. Never waits for the lock and never follows
// a symbolic link. Opened for writing although a caller may only read: NFS
// emulates flock with fcntl locks, whose exclusive lock needs write access.
FileDescriptor LockOrphan(const std::string& path);

}  // namespace orvane
