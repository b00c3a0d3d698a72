#include "composer/take_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/number_text.h"
#include "song/song_file.h"

namespace orvane {
namespace {

constexpr const char* kPrefix = "take-";
constexpr const char* kSuffix = ".ovs";
// A take holds at most 32768 lines of some 30 bytes; a file far larger than
// that is no take of ours, and only its start is read.
constexpr std::size_t kLongestTakeFile = 16 * 1024 * 1024;

// Makes the folder and its missing parents, private to the user as the
// desktop's state folders are.
bool MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolder(folder.parent_path())) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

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

// A new recovery file in `folder`, locked, or -1. It is made and locked under
// a hidden name that no search looks at, then takes its own name: a program
// looking for unsaved takes never finds it unlocked. mkostemps opens it for
// reading and writing, as a lock on NFS needs.
int CreateLockedFile(const std::string& folder, std::string& path) {
    if (!MakeFolder(folder)) return -1;
    const std::string name = kPrefix + std::to_string(::getpid()) + "-XXXXXX" + kSuffix;
    std::string hidden = folder + "/." + name;
    const int fd =
        ::mkostemps(hidden.data(), static_cast<int>(std::string(kSuffix).size()), O_CLOEXEC);
    if (fd < 0) return -1;
    path = folder + "/" + hidden.substr(folder.size() + 2);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !RenameWithoutReplacing(hidden, path)) {
        ::unlink(hidden.c_str());
        ::close(fd);
        path.clear();
        return -1;
    }
    return fd;
}

// The complete lines of a recovery file; a last line cut short by the crash
// is left out.
std::vector<std::string> ReadLines(int fd) {
    std::string text;
    char buffer[64 * 1024];
    while (text.size() < kLongestTakeFile) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
        if (end > begin) lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

// The file at `path`, opened and locked, when it is a regular file that no
// running program holds; else -1. Opened for writing although only read: NFS
// emulates flock with fcntl locks, whose exclusive lock needs write access.
int LockOrphan(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat opened = {};
    struct stat named = {};
    // Removed or replaced between the open and the lock: its owner saved it.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::stat(path.c_str(), &named) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsTakeFileName(const std::string& name) {
    return name.size() > std::string(kPrefix).size() + std::string(kSuffix).size() &&
           name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

}  // namespace

std::string TakeRecoveryFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/orvane";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/orvane";
}

// ---- The writer's thread -----------------------------------------------------

class TakeRecovery::Writer {
  public:
    explicit Writer(std::string folder) : folder_(std::move(folder)), thread_([this] { run(); }) {}

    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    void begin() { post({Job::Begin, {}}); }
    void write(std::string text) { post({Job::Write, std::move(text)}); }
    void remove() { post({Job::Remove, {}}); }

    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

    std::string path() const {
        std::lock_guard lock(mutex_);
        return path_;
    }

  private:
    struct Job {
        enum Kind { Begin, Write, Remove } kind;
        std::string text;
    };

    void post(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            carryOut(job);
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    // Runs without the lock: only this thread touches the file.
    void carryOut(const Job& job) {
        switch (job.kind) {
            case Job::Begin: {
                removeFile();
                std::string path;
                fd_ = CreateLockedFile(folder_, path);
                setPath(path);
                break;
            }
            case Job::Write:
                // Synced at once: a power cut then loses no more than a crash.
                if (fd_ >= 0 && WriteAll(fd_, job.text)) ::fdatasync(fd_);
                break;
            case Job::Remove:
                removeFile();
                break;
        }
    }

    // Unlinked while still locked, so that no program starting meanwhile
    // takes it for a take left behind.
    void removeFile() {
        if (fd_ < 0) return;
        ::unlink(path().c_str());
        ::close(fd_);
        fd_ = -1;
        setPath({});
    }

    void setPath(std::string path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
    }

    const std::string folder_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::string path_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// ---- The take's side, on the performance loop's thread --------------------

TakeRecovery::TakeRecovery(std::string folder) : folder_(std::move(folder)) {}

TakeRecovery::~TakeRecovery() {
    handOver();
}

void TakeRecovery::begin(double now) {
    // The thread starts with the first take: a program that only plays
    // freely never needs it.
    if (!writer_) writer_ = std::make_unique<Writer>(folder_);
    writer_->begin();
    active_ = true;
    kept_ = 0;
    lastHandOver_ = now;
    unsent_.clear();
}

void TakeRecovery::keep(const Take& take, double now) {
    collect(take);
    if (now - lastHandOver_ < kWriteInterval) return;
    lastHandOver_ = now;
    handOver();
}

void TakeRecovery::flush(const Take& take) {
    collect(take);
    handOver();
}

void TakeRecovery::collect(const Take& take) {
    if (!active_) return;
    for (; kept_ < take.TakeLineCount; ++kept_) unsent_ += take.line(kept_) + "\r\n";
}

void TakeRecovery::handOver() {
    if (!active_ || unsent_.empty()) return;
    writer_->write(std::move(unsent_));
    unsent_.clear();
}

void TakeRecovery::discard() {
    if (!active_) return;
    active_ = false;
    unsent_.clear();
    writer_->remove();
}

void TakeRecovery::waitIdle() {
    if (writer_) writer_->waitIdle();
}

std::string TakeRecovery::path() const {
    return writer_ ? writer_->path() : std::string();
}

// ---- Takes left behind --------------------------------------------------------

UnsavedTake::UnsavedTake(std::string path, int fd, const std::vector<std::string>& lines,
                         const std::string& decimalPoint)
    : path_(std::move(path)), fd_(fd), take_(std::make_unique<Take>(decimalPoint)) {
    take_->Restore(lines);
}

UnsavedTake::UnsavedTake(UnsavedTake&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      take_(std::move(other.take_)) {}

UnsavedTake::~UnsavedTake() {
    if (fd_ >= 0) ::close(fd_);
}

void UnsavedTake::remove() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

std::vector<UnsavedTake> FindUnsavedTakes(const std::string& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsTakeFileName(name) || !entry.is_regular_file(error)) continue;
        files.emplace_back(entry.last_write_time(error), entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<UnsavedTake> found;
    for (const auto& [written, path] : files) {
        const int fd = LockOrphan(path);
        if (fd < 0) continue;
        const std::vector<std::string> lines = ReadLines(fd);
        std::string point = lines.empty() ? std::string() : DecimalPointOf(lines.front());
        UnsavedTake take(path, fd, lines, point.empty() ? UserDecimalPoint() : point);
        if (lines.empty()) {
            take.remove();
            continue;
        }
        found.push_back(std::move(take));
    }
    return found;
}

void OfferUnsavedTakes(const std::string& folder, Dialogs& dialogs,
                       const std::function<bool(const Take&)>& save) {
    for (UnsavedTake& unsaved : FindUnsavedTakes(folder)) {
        const MessageResult answer = dialogs.messageBox(
            Tr("TakeRecovery", kUnsavedTakeQuestion), MessageButtons::YesNo, MessageIcon::None, {});
        if (answer != MessageResult::Yes || save(unsaved.take())) unsaved.remove();
    }
}

}  // namespace orvane
