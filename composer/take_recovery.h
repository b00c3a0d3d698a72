#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composer/take.h"
#include "platform/dialogs.h"
#include "platform/posix_file.h"
#include "platform/translate.h"

namespace orvane {

inline constexpr const char* kUnsavedTakeQuestion =
    QT_TRANSLATE_NOOP("TakeRecovery", "保存されていない録音があります。\r\n今すぐ保存しますか？");

// Where takes are kept while they are recorded: $XDG_STATE_HOME/orvane, by
// default ~/.local/state/orvane.
std::string TakeRecoveryFolder();

// Keeps the take being recorded in a recovery file of this process, so that
// a crash, a kill or a power cut loses at most the last second of it. The
// file is the take as a song file would hold it, named
// take-<pid>-<random>.ovs in the recovery folder, and locked (flock) while
// this object holds it: another program started meanwhile leaves it alone.
//
// The performance loop hands the take's new lines over every kWriteInterval;
// a thread of its own writes them and syncs them to the disk, so the loop
// never waits for the disk. Every file operation runs on that thread, in the
// order asked. Without a usable folder, or on a full disk, the take is not
// kept (or only in part): it still lives in memory, and failure() says why.
class TakeRecovery {
  public:
    static constexpr double kWriteInterval = 0.5;

    explicit TakeRecovery(std::string folder);
    // Writes out what it was handed and releases the file, which stays: a
    // take that was neither saved nor dropped is offered at the next start.
    ~TakeRecovery();
    TakeRecovery(const TakeRecovery&) = delete;
    TakeRecovery& operator=(const TakeRecovery&) = delete;

    // A new take begins (an empty one): the file of an earlier take goes.
    void begin(double now);
    // Takes the lines `take` gained since the last call and hands them over
    // once kWriteInterval has passed since the last hand-over (`now` a clock
    // reading).
    void keep(const Take& take, double now);
    // Hands every line of `take` over at once.
    void flush(const Take& take);
    // The take was saved or dropped: its file goes.
    void discard();
    // The take was neither saved nor dropped: its file stays, unlocked, to be
    // offered at the next start, and a new take gets a file of its own.
    void keepFile();

    // Waits until everything asked so far is done.
    void waitIdle();
    // The take's file, once made (after waitIdle); empty without one.
    std::string path() const;
    const std::string& folder() const { return folder_; }
    // Why the take being recorded is not wholly on disk (the file could not
    // be made, written or synced), as known after waitIdle; empty while it
    // is. Cleared when a take begins.
    std::string failure() const;

  private:
    class Writer;
    void collect(const Take& take);
    void handOver();

    std::string folder_;
    std::unique_ptr<Writer> writer_;
    bool active_ = false;
    int kept_ = 0;
    double lastHandOver_ = 0;
    std::string unsent_;
};

// A take that a program left behind unsaved. Holds its file's lock while it
// lives, so that no other program offers it meanwhile.
class UnsavedTake {
  public:
    // Holds `fd`, the file at `path` opened and locked, until removed.
    UnsavedTake(std::string path, FileDescriptor fd, const std::vector<std::string>& lines,
                const std::string& decimalPoint);
    UnsavedTake(UnsavedTake&& other) noexcept = default;
    UnsavedTake& operator=(UnsavedTake&&) = delete;

    const Take& take() const { return *take_; }
    const std::string& path() const { return path_; }
    // The take was saved or discarded: its file goes.
    void remove();

  private:
    std::string path_;
    FileDescriptor fd_;
    std::unique_ptr<Take> take_;
};

// The takes in `folder` that no running program holds, oldest first. Files
// that hold no line are removed on the way.
std::vector<UnsavedTake> FindUnsavedTakes(const std::string& folder);

// At start: for each unsaved take asks whether to save it now. Yes (the
// default) hands it to `save`, the take's save dialog, which says whether it
// wrote the take. Its file goes once the take is saved, and on No at once;
// a take that was not saved (a full disk, a folder that cannot be written,
// then a cancel) stays, to be offered at the next start.
void OfferUnsavedTakes(const std::string& folder, Dialogs& dialogs,
                       const std::function<bool(const Take&)>& save);

}  // namespace orvane
