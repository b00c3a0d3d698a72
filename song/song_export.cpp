/*
 * Chooses a song's export by the suffix of the target name and writes either a Standard MIDI File
 * or rendered WAV audio through a ReplacingFile. It also turns a failed export into the window's
 * message. ExportWav checks the length and loads a SoundFont before it creates the file, so a song
 * too long or without a sound leaves nothing on disk. A file that is not committed is discarded
 * when it goes out of scope.
 */
#include "song/song_export.h"

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/clock.h"
#include "song/smf_export.h"
#include "song/wav_writer.h"

namespace orvane {
namespace {

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool writeSmf(const EventTable& events, std::string_view title, ReplacingFile& file) {
    // The commit is skipped when the write failed; the file then keeps that write's error for
    // unwritable and is discarded on destruction.
    return file.write(SongToSmf(events, title)) && file.commit();
}

// The system's reasons come in the user's language already; a folder's is
// the program's own.
ExportResult unwritable(const ReplacingFile& file) {
    if (!file.nameIsAFolder()) return {ExportOutcome::Unwritable, file.error()};
    return {ExportOutcome::Unwritable,
            QCoreApplication::translate("SongExport", "フォルダです").toStdString()};
}

}  // namespace

SongFormat SongFormatOf(std::string_view path) {
    // A bare "mid" is shorter than ".mid" and so is a song file.
    if (endsWithNoCase(path, ".mid")) return SongFormat::Midi;
    if (endsWithNoCase(path, ".wav")) return SongFormat::Wav;
    return SongFormat::SongFile;
}

FileFilter MidiFileType() {
    return {QCoreApplication::translate("SongExport", "Standard MIDI File (*.mid)").toStdString(),
            "*.mid"};
}

FileFilter WavFileType() {
    return {QCoreApplication::translate("SongExport", "WAV audio (*.wav)").toStdString(), "*.wav"};
}

std::string SongTitleOf(std::string_view path) {
    // Example: "/songs/My Song.mid" gives "My Song".
    return std::filesystem::path(path).stem().string();
}

Status WriteSmfFile(const EventTable& events, std::string_view title, const std::string& path) {
    ReplacingFile file(path);
    // The write's result is not needed: commit reports an earlier write's failure too.
    file.write(SongToSmf(events, title));
    return file.commit();
}

bool FitsInWav(const RenderPlan& plan) {
    return plan.totalFrames <= WavWriter::MaxFrames();
}

bool WriteWavFile(const EventTable& events, const RenderPlan& plan, BuiltinSynth& synth,
                  ReplacingFile& file, const RenderCheck& check) {
    WavWriter wav(file, synth.sampleRate());
    // Set false by the check, after which the write callback refuses every later piece.
    bool going = true;
    const bool rendered = RenderSong(
        events, plan, synth,
        [&](const float* audio, int frames) { return going && wav.write(audio, frames); },
        [&](std::int64_t done, std::int64_t total) {
            if (check) going = check(done, total);
        });
    // Short-circuited: a stopped or failed render never closes the WAV nor commits, so the file is
    // discarded and never takes its name.
    return rendered && going && wav.close() && file.commit().ok();
}

ExportResult ExportWav(const EventTable& events, const std::string& path, const ExportSound& sound,
                       const RenderCheck& check) {
    const SteadyClock clock;
    BuiltinSynth synth(clock);
    synth.setVolumeDb(sound.volumeDb);
    const RenderPlan plan = PlanRender(events, synth.sampleRate());
    // Checked before any file is made, so a song too long for WAV leaves nothing behind.
    if (!FitsInWav(plan)) return {ExportOutcome::TooLong, {}};
    const std::string soundFont = BuiltinSynth::FindSoundFont(sound.soundFont);
    if (soundFont.empty() || !synth.ensureLoaded(soundFont)) {
        return {ExportOutcome::NoSoundFont, soundFont};
    }
    ReplacingFile file(path);
    if (WriteWavFile(events, plan, synth, file, check)) return {};
    // A stop leaves the file open with no error recorded, so ok() still holds; a failure the file
    // recorded makes it false.
    if (file.ok()) return {ExportOutcome::Stopped, {}};
    return unwritable(file);
}

ExportResult ExportSmf(const EventTable& events, const std::string& path, std::string_view title) {
    ReplacingFile file(path);
    return writeSmf(events, title, file) ? ExportResult{} : unwritable(file);
}

ExportResult ExportSong(const EventTable& events, const std::string& path, std::string_view title,
                        const ExportSound& sound, const RenderCheck& check) {
    if (SongFormatOf(path) == SongFormat::Wav) {
        return ExportWav(events, path, sound, check);
    }
    // Any name that does not end in ".wav", a song file's included, is written as a Standard MIDI
    // File.
    return ExportSmf(events, path, title);
}

std::string ExportFailureMessage(const ExportResult& result, const std::string& path) {
    QString text;
    switch (result.outcome) {
        case ExportOutcome::TooLong:
            text = QCoreApplication::translate("SongExport",
                                               "曲が長すぎるため、WAVファイルに書き出せません: ");
            return text.toStdString() + path;
        case ExportOutcome::NoSoundFont:
            // An empty detail means no SoundFont was found at all, so the message says where one
            // is configured rather than which one failed.
            if (result.detail.empty()) {
                text = QCoreApplication::translate(
                           "SongExport",
                           "SoundFontが見つからないため、WAVファイルに書き出せません。") +
                       "\r\n" +
                       QCoreApplication::translate(
                           "SongExport",
                           "設定ファイル (orvane.ini) の [SYNTH] の SOUNDFONT に、"
                           "General MIDI の SoundFont を指定してください。");
                return text.toStdString();
            }
            text = QCoreApplication::translate(
                "SongExport", "SoundFontを読み込めないため、WAVファイルに書き出せません: ");
            return text.toStdString() + result.detail;
        // Unwritable, and any other outcome: the path, then the file's reason on a line of its own
        // after CR LF.
        default:
            text = QCoreApplication::translate("SongExport", "ファイルを保存できませんでした: ");
            return text.toStdString() + path + "\r\n" + result.detail;
    }
}

}  // namespace orvane
