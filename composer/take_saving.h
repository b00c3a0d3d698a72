#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "composer/take.h"
#include "platform/dialogs.h"
#include "platform/translate.h"
#include "song/song_export.h"

namespace orvane {

inline constexpr const char* kSaveTitle =
    QT_TRANSLATE_NOOP("Composer", "ファイルを名前を付けて保存する");
inline constexpr const char* kSongFilterDescription =
    QT_TRANSLATE_NOOP("Composer", "Orvane Songファイル(*.ovs)");
inline constexpr const char* kSongFilterPattern = "*.ovs";
inline constexpr const char* kSongSuffix = "ovs";
inline constexpr const char* kSaveFailedMessage =
    QT_TRANSLATE_NOOP("Composer", "ファイルを保存できませんでした: ");

// The take's save dialog offers the song file first, then the exports.
std::vector<FileFilter> TakeFileTypes();

// Writes a song as MIDI or WAV, as the suffix of `path` says (see ExportSong).
using SongExporter = std::function<ExportResult(const EventTable& song, const std::string& path,
                                                std::string_view title)>;

// What a cancel after a failed write leaves of the take, said under the
// failure: its recovery file, offered at the next start, or nothing.
inline constexpr const char* kTakeKeptNote = QT_TRANSLATE_NOOP(
    "Composer",
    "録音は消えていません。キャンセルしても、次に Orvane を起動したときに保存できます。");
inline constexpr const char* kTakeNotKeptNote = QT_TRANSLATE_NOOP(
    "Composer", "この録音はディスクに控えられていません。キャンセルすると失われます。");

enum class SaveOutcome {
    Written,
    Cancelled,             // the dialog was cancelled before any write was tried
    CancelledAfterFailure  // cancelled after a write failed or was stopped
};

// Asks for a file name and writes the take as a song file, a Standard MIDI
// File or WAV audio, as the name's suffix says (a bare name gets ".ovs");
// offers the dialog again after a failed or stopped write, so that only a
// cancel drops the take. `afterFailure` (kTakeKeptNote or kTakeNotKeptNote,
// or nothing) is added to the message of a failed write.
SaveOutcome SaveTakeAs(const Take& take, Dialogs& dialogs, const SongExporter& exportSong,
                       const std::string& afterFailure = {});

}  // namespace orvane
