/*
 * Mirrors a take being recorded into a locked file, and finds such files left behind. The loop's
 * side (TakeRecovery) gathers new take lines into one string and posts it to a Writer, whose
 * thread carries out begin, write, remove and release jobs in posting order. At the next start
 * FindUnsavedTakes locks and reads files no running program holds, and OfferUnsavedTakes asks
 * about each one.
 */
#include "composer/take_recovery.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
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

// The complete lines of a recovery file; a last line cut short by the crash
// is left out.
std::vector<std::string> ReadLines(int fd) {
    // Reading goes on in 64 KiB chunks until end of file, an error, or a text of at least
    // kLongestTakeFile bytes; EINTR is retried.
    std::string text;
    char buffer[64 * 1024];
    while (text.size() < kLongestTakeFile) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    // Splits on "\r\n" only: "a\r\nb\r\nc" gives "a" and "b", since "c" has no line end; empty
    // lines are skipped.
    for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
        if (end > begin) lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

bool IsTakeFileName(const std::string& name) {
    // The name must be longer than "take-.ovs", so that bare name itself is not taken for a take.
    return name.size() > std::string(kPrefix).size() + std::string(kSuffix).size() &&
           name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

}  // namespace

std::string TakeRecoveryFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored; without HOME the folder is "/.local/state/orvane".
    if (state && state[0] == '/') return std::string(state) + "/orvane";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/orvane";
}

// ---- The writer's thread -----------------------------------------------------

class TakeRecovery::Writer {
  public:
    // thread_ is the last member, so every other member exists before run() starts.
    explicit Writer(std::string folder) : folder_(std::move(folder)), thread_([this] { run(); }) {}

    // run() returns only once the queue is empty, so jobs posted before destruction are still
    // carried out before join.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void begin() { post({Job::Begin, {}}); }
    void write(std::string text) { post({Job::Write, std::move(text)}); }
    void remove() { post({Job::Remove, {}}); }
    void release() { post({Job::Release, {}}); }

    void waitIdle() {
        std::unique_lock lock(mutex_);
        // Idle needs both an empty queue and busy_ false, because a job already popped is still
        // being carried out.
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

    std::string path() const {
        std::lock_guard lock(mutex_);
        return path_;
    }

    std::string failure() const {
        std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    struct Job {
        enum Kind { Begin, Write, Remove, Release } kind;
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
            // busy_ is set under the lock before unlocking, so waitIdle never sees an empty queue
            // while a job runs.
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
            // Begin first removes the previous take's file, then clears broken_ and the failure so
            // a new take starts with a clean record.
            case Job::Begin: {
                removeFile();
                broken_ = false;
                setFailure({});
                LockedFile made =
                    CreateLockedFile(folder_, kPrefix + std::to_string(::getpid()) + "-", kSuffix);
                // On failure the errno text is kept and file_ stays invalid, so later Write jobs
                // are skipped.
                if (!made.fd.valid()) setFailure(std::strerror(errno));
                file_ = std::move(made.fd);
                setPath(std::move(made.path));
                break;
            }
            case Job::Write:
                // Synced at once: a power cut then loses no more than a crash.
                // After a failed write nothing more is written, so that the
                // file holds the take's start without a gap.
                if (!file_.valid() || broken_) break;
                if (!WriteAll(file_.get(), job.text) || ::fdatasync(file_.get()) != 0) {
                    broken_ = true;
                    setFailure(std::strerror(errno));
                }
                break;
            case Job::Remove:
                removeFile();
                break;
            // Unlike Remove, Release leaves the file on disk.
            case Job::Release:
                // Closed, which lets go of its lock, and left for the next start.
                file_.close();
                setPath({});
                break;
        }
    }

    // Unlinked while still locked, so that no program starting meanwhile
    // takes it for a take left behind.
    void removeFile() {
        if (!file_.valid()) return;
        ::unlink(path().c_str());
        file_.close();
        setPath({});
    }

    void setPath(std::string path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
    }

    // Keeps the first failure of a take; empty clears it.
    void setFailure(std::string why) {
        std::lock_guard lock(mutex_);
        if (why.empty() || failure_.empty()) failure_ = std::move(why);
    }

    const std::string folder_;
    FileDescriptor file_;
    bool broken_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::string path_;
    std::string failure_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// ---- The take's side, on the performance loop's thread --------------------

TakeRecovery::TakeRecovery(std::string folder) : folder_(std::move(folder)) {}

TakeRecovery::~TakeRecovery() {
    handOver();
}

// kept_ goes back to 0 because the new take is counted from its first line.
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
    // With kWriteInterval 0.5 and the last hand-over at 10.0, a call at 10.3 only collects, and
    // one at 10.6 posts a write.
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
    // Only lines past kept_ are appended, each ended with "\r\n" as ReadLines expects.
    for (; kept_ < take.TakeLineCount; ++kept_) unsent_ += take.line(kept_) + "\r\n";
}

void TakeRecovery::handOver() {
    if (!active_ || unsent_.empty()) return;
    writer_->write(std::move(unsent_));
    // A moved-from string is not guaranteed to be empty, so it is cleared explicitly.
    unsent_.clear();
}

void TakeRecovery::discard() {
    if (!active_) return;
    active_ = false;
    // Lines not yet handed over are dropped rather than written, since the file is about to go.
    unsent_.clear();
    writer_->remove();
}

void TakeRecovery::keepFile() {
    if (!active_) return;
    active_ = false;
    unsent_.clear();
    writer_->release();
}

std::string TakeRecovery::failure() const {
    return writer_ ? writer_->failure() : std::string();
}

void TakeRecovery::waitIdle() {
    if (writer_) writer_->waitIdle();
}

std::string TakeRecovery::path() const {
    return writer_ ? writer_->path() : std::string();
}

// ---- Takes left behind --------------------------------------------------------

UnsavedTake::UnsavedTake(std::string path, FileDescriptor fd, const std::vector<std::string>& lines,
                         const std::string& decimalPoint)
    : path_(std::move(path)), fd_(std::move(fd)), take_(std::make_unique<Take>(decimalPoint)) {
    take_->Restore(lines);
}

void UnsavedTake::remove() {
    if (!fd_.valid()) return;
    ::unlink(path_.c_str());
    fd_.close();
}

std::vector<UnsavedTake> FindUnsavedTakes(const std::string& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> files;
    std::error_code error;
    // The error_code overloads mean a missing or unreadable folder yields an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsTakeFileName(name) || !entry.is_regular_file(error)) continue;
        files.emplace_back(entry.last_write_time(error), entry.path().string());
    }
    // The pairs sort by last write time and then by path, which gives the oldest-first order.
    std::sort(files.begin(), files.end());
    std::vector<UnsavedTake> found;
    for (const auto& [written, path] : files) {
        FileDescriptor fd = LockOrphan(path);
        // The lock fails on a file whose owner still holds it, and that file is skipped.
        if (!fd.valid()) continue;
        const std::vector<std::string> lines = ReadLines(fd.get());
        // The decimal point is read from the first line, falling back to the user's own when that
        // gives none.
        std::string point = lines.empty() ? std::string() : DecimalPointOf(lines.front());
        UnsavedTake take(path, std::move(fd), lines, point.empty() ? UserDecimalPoint() : point);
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
        // On any answer but Yes, save is never called and the file goes; on Yes it goes only if
        // save reports success.
        if (answer != MessageResult::Yes || save(unsaved.take())) unsaved.remove();
    }
}

}  // namespace orvane
