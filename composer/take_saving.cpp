#include "composer/take_saving.h"

#include "platform/log.h"
#include "song/song_file.h"
#include "song/song_reader.h"

namespace orvane {

std::vector<FileFilter> TakeFileTypes() {
    return {{Tr("Composer", kSongFilterDescription), kSongFilterPattern},
            MidiFileType(),
            WavFileType()};
}

namespace {

// `message` and, a paragraph below, `note` when there is one.
std::string WithNote(const std::string& message, const std::string& note) {
    return note.empty() ? message : message + "\r\n\r\n" + note;
}

// Writes the take to `path`; false (after saying why) when it was not.
bool WriteTake(const Take& take, const std::string& path, Dialogs& dialogs,
               const SongExporter& exportSong, const std::string& afterFailure) {
    if (SongFormatOf(path) == SongFormat::SongFile) {
        const Status written = WriteSongFile(path, take.lines());
        if (written) return true;
        LogFailure("cannot save " + path + ": " + written.message());
        dialogs.messageBox(
            WithNote(Tr("Composer", kSaveFailedMessage) + path + "\r\n" + written.message(),
                     afterFailure),
            MessageButtons::Ok, MessageIcon::Critical, {});
        return false;
    }
    // The take as the song a saved .ovs file would hold, read back as
    // orvane-song reads it, with the separator it was written with.
    std::string text;
    for (const std::string& line : take.lines()) text += line + "\r\n";
    const EventTable song = ReadSongText(text, take.decimalPoint()).events;
    const ExportResult result = exportSong(song, path, SongTitleOf(path));
    if (result.outcome == ExportOutcome::Written) return true;
    if (result.outcome != ExportOutcome::Stopped) {
        const std::string message = ExportFailureMessage(result, path);
        LogFailure(message);
        dialogs.messageBox(WithNote(message, afterFailure), MessageButtons::Ok,
                           MessageIcon::Critical, {});
    }
    return false;
}

}  // namespace

SaveOutcome SaveTakeAs(const Take& take, Dialogs& dialogs, const SongExporter& exportSong,
                       const std::string& afterFailure) {
    for (bool failed = false;; failed = true) {
        const std::string path =
            dialogs.saveFile(TakeFileTypes(), "", Tr("Composer", kSaveTitle), kSongSuffix);
        if (path.empty())
            return failed ? SaveOutcome::CancelledAfterFailure : SaveOutcome::Cancelled;
        if (WriteTake(take, path, dialogs, exportSong, afterFailure)) return SaveOutcome::Written;
    }
}

}  // namespace orvane
