#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "song/event_table.h"
#include "song/replacing_file.h"
#include "song/song_render.h"
#include "sound/builtin_synth.h"

namespace orvane {

// What a song is written as, chosen by the suffix of the file's name.
enum class SongFormat { SongFile, Midi, Wav };

// ".mid" a Standard MIDI File, ".wav" WAV audio (in any case); any other
// name, a bare one included, the song file.
SongFormat SongFormatOf(std::string_view path);

// The file types of the exports, as save dialogs offer them.
FileFilter MidiFileType();
FileFilter WavFileType();

// The title a song's MIDI export bears: the file name without its folder and
// suffix, as orvane-song names it after the song.
std::string SongTitleOf(std::string_view path);

// Writes the song as a Standard MIDI File named `path`, in full or not at
// all.
Status WriteSmfFile(const EventTable& events, std::string_view title, const std::string& path);

// Whether audio of this plan fits in a WAV file, whose sizes are 32-bit.
bool FitsInWav(const RenderPlan& plan);

// The built-in synthesizer's sound for a WAV export, as the device dialog
// chose it for the live sound.
struct ExportSound {
    std::string soundFont;  // the configured SoundFont; empty: the system's
    int volumeDb = 0;       // the volume beside it
};

// Told after each piece of a render how far it has come; false stops it.
using RenderCheck = std::function<bool(std::int64_t framesDone, std::int64_t framesTotal)>;

// Renders the song by `plan` on `synth` (its SoundFont loaded, no audio
// driver) into `file` as 16-bit stereo WAV audio, and commits the file.
// False when it failed (file.error() says why) or `check` stopped it: the
// file then never takes its name.
bool WriteWavFile(const EventTable& events, const RenderPlan& plan, BuiltinSynth& synth,
                  ReplacingFile& file, const RenderCheck& check = {});

// How an export from a window ended.
enum class ExportOutcome {
    Written,
    Stopped,      // the render was stopped by its check
    TooLong,      // longer than a WAV file holds
    NoSoundFont,  // none found, or it would not load
    Unwritable,   // the file could not be written
};
struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Written;
    // Why it is Unwritable; for NoSoundFont the SoundFont, empty when none was found.
    std::string detail;
};

// The whole WAV export of a song, as orvane-song makes it, on an offline
// synth of its own (never the live one) with the configured SoundFont, found
// as the program finds it, at its volume. Runs on whichever one thread calls
// it.
ExportResult ExportWav(const EventTable& events, const std::string& path, const ExportSound& sound,
                       const RenderCheck& check = {});
// The same for a Standard MIDI File.
ExportResult ExportSmf(const EventTable& events, const std::string& path, std::string_view title);
// The export that the suffix of `path` asks for: WAV audio for ".wav", else
// a Standard MIDI File.
ExportResult ExportSong(const EventTable& events, const std::string& path, std::string_view title,
                        const ExportSound& sound, const RenderCheck& check = {});

// What the window says when an export failed (not when it was stopped).
std::string ExportFailureMessage(const ExportResult& result, const std::string& path);

}  // namespace orvane
