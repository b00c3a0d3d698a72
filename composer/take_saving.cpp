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

// Writes the take to `path`; false (after saying why) when it was not.
bool WriteTake(const Take& take, const std::string& path, Dialogs& dialogs,
               const SongExporter& exportSong) {
    if (SongFormatOf(path) == SongFormat::SongFile) {
        const Status written = WriteSongFile(path, take.lines());
        if (written) return true;
        LogFailure("cannot save " + path + ": " + written.message());
        dialogs.messageBox(Tr("Composer", kSaveFailedMessage) + path + "\r\n" + written.message(),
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
        dialogs.messageBox(message, MessageButtons::Ok, MessageIcon::Critical, {});
    }
    return false;
}

}  // namespace

bool SaveTakeAs(const Take& take, Dialogs& dialogs, const SongExporter& exportSong) {
    for (;;) {
        const std::string path =
            dialogs.saveFile(TakeFileTypes(), "", Tr("Composer", kSaveTitle), kSongSuffix);
        if (path.empty()) return false;
        if (WriteTake(take, path, dialogs, exportSong)) return true;
    }
}

}  // namespace orvane
