/*
 * Runs the orvane-song command line. RunSongTool answers help and version itself and checks the
 * command, then parseArguments fills an Invocation and runCommand does the work. runCommand reads
 * the song with the chosen decimal separator, prints a summary for info or reports left-out lines
 * on stderr for midi and wav, refuses a song with nothing to send, and then exports or renders.
 * Every failure writes a message to the context's error stream and returns one of the exit codes
 * of song_tool.h. A finished job returns 1 instead of 0 when lines were left out.
 */
#include "tools/song/song_tool.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <ostream>
#include <thread>

#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/version.h"
#include "settings/settings_values.h"
#include "song/replacing_file.h"
#include "song/song_export.h"
#include "song/song_reader.h"
#include "song/song_render.h"
#include "song/song_summary.h"
#include "sound/builtin_synth.h"

namespace orvane {
namespace {

constexpr const char* kTool = "orvane-song";
// midi and wav name this many left-out lines at most; info names them all.
constexpr size_t kLeftOutOnStderr = 20;
// A render shows its progress once it has taken this long.
constexpr double kProgressAfterSeconds = 2.0;
// After the first progress line, at least this long passes between two lines, unless the render
// has reached its total.
constexpr double kProgressEverySeconds = 0.25;

// RunSongTool prints this when the first argument is -h or --help; the exit statuses listed match
// the constants of song_tool.h.
constexpr const char* kMainHelp = R"(Usage: orvane-song COMMAND [OPTIONS] SONG [OUTPUT]

Reads an Orvane song file (.ovs) as the Player does, then
  info SONG            shows what it holds and lists the lines left out
  midi SONG OUT.mid    exports it as a Standard MIDI File
  wav SONG OUT.wav     renders it through the built-in synthesizer to a WAV file

Options:
  --decimal-point SEP  the decimal separator the song was written with
                       (default: the one of your number settings)
  -h, --help           this help; orvane-song COMMAND --help tells more
  --version            the program's version

Exit status:
  0  done
  1  done, but lines of the song were left out (each is named)
  2  the command line is wrong
  3  the song file cannot be read
  4  the song has no events to play
  5  the output cannot be written (nothing is left under its name)
  6  no SoundFont can be loaded (wav)
)";

constexpr const char* kInfoHelp = R"(Usage: orvane-song info [--decimal-point SEP] SONG

Reads SONG as the Player does and shows its events (ON, OFF and those of
other kinds, which send nothing), how long it plays, the channels it uses
with their programs and notes, the range of its notes, and every line left
out with the reason. Channels are numbered as in the song: 0..15, 9 being
the percussion channel.
Exits with 1 when lines were left out, with 4 when nothing in it plays.
)";

constexpr const char* kMidiHelp = R"(Usage: orvane-song midi [--decimal-point SEP] SONG OUT.mid

Writes SONG as a Standard MIDI File of format 1: a tempo track (120 beats
per minute, 480 ticks per quarter note, so a second is 960 ticks), then one
track for each channel the song uses, named by the song's channel number.
Every event's messages stand at its time, rounded to the nearest tick,
exactly as the Player sends them: an ON line is a program change and a
note on, an OFF line a note on with velocity 0 (MIDI's note off). Events
keep the order of the file: one whose time lies before the event above it
stands at that event's time, and times before the start count as 0.
The file ends every note it starts: an OFF line of a note not sounding is
left out, and notes still sounding at the last event are ended at its time.
OUT.mid is written in full under a temporary name, then renamed.
)";

constexpr const char* kWavHelp =
    R"(Usage: orvane-song wav [--decimal-point SEP] [--soundfont FILE] SONG OUT.wav

Renders SONG through the built-in synthesizer into a WAV file: 44.1 kHz,
stereo, 16 bits. The SoundFont is the program's: SOUNDFONT in the SYNTH
group of the settings file (~/.config/orvane/orvane.ini), else the system's
General MIDI SoundFont; so is the volume beside it, VOLUME there (decibels,
as the device dialog saves it). Each event starts within 0.73 ms of its time (the
synthesizer starts notes on 64-frame blocks); one whose time lies before
the event above it starts at that event's time, as the Player plays it.
After the last event the notes still sounding are ended and ring out for
2 s. On a terminal a long render shows its progress. OUT.wav is written in
full under a temporary name, then renamed.

  --soundfont FILE     use this SoundFont instead
)";

// What parseArguments gathers. files holds the song first, then the output. decimalPoint stays
// unset unless given, so the user's separator applies. An empty soundFont means the settings
// decide.
struct Invocation {
    std::string command;
    std::vector<std::string> files;
    std::optional<std::string> decimalPoint;
    std::string soundFont;
    bool help = false;
};

// Any command but info and midi gets the wav text; RunSongTool calls this only for its three
// commands.
const char* commandHelp(const std::string& command) {
    if (command == "info") return kInfoHelp;
    if (command == "midi") return kMidiHelp;
    return kWavHelp;
}

// info takes only the song; midi and wav also take an output.
size_t filesWanted(const std::string& command) {
    return command == "info" ? 1 : 2;
}

// An option's value, from "--name=value" or the next argument.
std::optional<std::string> optionValue(const std::vector<std::string>& args, size_t& i,
                                       const std::string& name) {
    const std::string& arg = args[i];
    // For example, "--decimal-point=," gives ",". A bare "--decimal-point" takes the next argument
    // and moves i past it, so the loop does not read that value as a file.
    if (arg.starts_with(name + "=")) return arg.substr(name.size() + 1);
    if (arg == name && i + 1 < args.size()) return args[++i];
    // Also nullopt when arg only begins with name, such as "--soundfonts", which the caller then
    // reports as missing a value.
    return std::nullopt;
}

// Reads the arguments after the command; the reason when they are wrong.
std::optional<std::string> parseArguments(const std::vector<std::string>& args, Invocation& inv) {
    bool optionsEnded = false;
    // Starts at 1, because args[0] is the command RunSongTool has already checked.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is not an option and counts as a file; after "--", every argument does, even
        // one beginning with "-".
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            inv.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            inv.help = true;
        } else if (arg.starts_with("--decimal-point")) {
            inv.decimalPoint = optionValue(args, i, "--decimal-point");
            if (!inv.decimalPoint || inv.decimalPoint->empty()) {
                return "--decimal-point needs a separator";
            }
        } else if (arg.starts_with("--soundfont") && inv.command == "wav") {
            const auto file = optionValue(args, i, "--soundfont");
            if (!file || file->empty()) return "--soundfont needs a file";
            inv.soundFont = *file;
        } else {
            return "unknown option " + arg + " for " + inv.command;
        }
    }
    // With --help the files are not counted, so "orvane-song midi --help" alone is enough; a bad
    // option still fails before this point.
    if (inv.help) return std::nullopt;
    const size_t wanted = filesWanted(inv.command);
    if (inv.files.size() < wanted) {
        return inv.command + " needs " +
               (wanted == 1 ? "a song file" : "a song file and an output");
    }
    // Names the last file as the surplus; for example, "midi a.ovs b.mid c" names c.
    if (inv.files.size() > wanted)
        return "too many files for " + inv.command + ": " + inv.files.back();
    return std::nullopt;
}

int usageError(const SongToolContext& ctx, const std::string& why) {
    ctx.err << kTool << ": " << why << "\nTry '" << kTool << " --help'.\n";
    return kExitUsage;
}

std::string faultText(LineFault fault) {
    switch (fault) {
        case LineFault::MissingField:
            return "a field is missing (an ON line has 6 fields, an OFF line 4, other kinds 3)";
        case LineFault::NotANumber:
            return "a field that must be a number is not one";
        case LineFault::OutOfRange:
            return "a value out of range (channel 0..15; program, note and velocity 0..127; "
                   "a time under 100000000 s)";
        case LineFault::TableFull:
            return "more events than a song holds (" + std::to_string(EventTable::kCapacity) + ")";
        case LineFault::TooLong:
            return "longer than any song line (" + std::to_string(kLongestSongLine) + " bytes)";
    }
    // Reached only for a fault value the switch does not name.
    return "unreadable";
}

// "line N: " or "lines N to M (K lines): " for lines that are counted only.
std::string countedLinesText(const CountedLines& lines) {
    if (lines.count == 1) return "line " + std::to_string(lines.first.lineNumber) + ": ";
    return "lines " + std::to_string(lines.first.lineNumber) + " to " +
           std::to_string(lines.last.lineNumber) + " (" + std::to_string(lines.count) + " lines): ";
}

// One text per line left out; the lines that are only counted, which always
// come last, as one text each.
std::vector<std::string> leftOutTexts(const LeftOutLines& rejected) {
    std::vector<std::string> texts;
    for (const RejectedLine& line : rejected.listed()) {
        texts.push_back("line " + std::to_string(line.lineNumber) + ": " + faultText(line.fault));
    }
    // The order of texts is listed lines, then counted-only faulty lines, then lines beyond the
    // table's capacity; each counted group is one text, however many lines it spans.
    if (rejected.unlisted().count > 0) {
        texts.push_back(countedLinesText(rejected.unlisted()) +
                        "further lines with faults, not named one by one");
    }
    if (rejected.beyondTable().count > 0) {
        texts.push_back(countedLinesText(rejected.beyondTable()) + faultText(LineFault::TableFull));
    }
    return texts;
}

void reportLeftOut(const SongToolContext& ctx, const std::string& song,
                   const LeftOutLines& rejected) {
    const std::vector<std::string> texts = leftOutTexts(rejected);
    // Prints at most kLeftOutOnStderr texts; for example, 25 texts print 20 lines, then a note of
    // 5 more. The tail counts texts, and a counted group is a single text.
    for (size_t i = 0; i < texts.size() && i < kLeftOutOnStderr; ++i) {
        ctx.err << kTool << ": " << song << ": left out " << texts[i] << "\n";
    }
    if (texts.size() > kLeftOutOnStderr) {
        ctx.err << kTool << ": " << song << ": " << texts.size() - kLeftOutOnStderr
                << " more lines left out; '" << kTool << " info' lists them all\n";
    }
}

std::string noteRange(int low, int high) {
    // A negative low means no note was seen; equal bounds print one number with its name.
    if (low < 0) return "none";
    if (low == high) return std::to_string(low) + " (" + NoteName(low) + ")";
    return std::to_string(low) + ".." + std::to_string(high) + " (" + NoteName(low) + ".." +
           NoteName(high) + ")";
}

std::string programList(const std::vector<int>& programs) {
    if (programs.empty()) return "no program";
    std::string text = programs.size() == 1 ? "program " : "programs ";
    for (size_t i = 0; i < programs.size(); ++i) {
        // For example, {0, 24} gives "programs 0, 24".
        text += (i ? ", " : "") + std::to_string(programs[i]);
    }
    return text;
}

void printChannels(std::ostream& out, const SongSummary& s) {
    out << "channels  " << s.channels.size() << "\n";
    for (const ChannelUse& use : s.channels) {
        // std::left pads each column to a fixed width; std::right is restored at the end of the
        // row, so later output on the stream is right-aligned again.
        out << "  " << std::left << std::setw(4) << use.channel << std::setw(20)
            << programList(use.programs) << "notes " << std::setw(24)
            << noteRange(use.lowNote, use.highNote) << use.onEvents << " ON, " << use.offEvents
            << " OFF" << (use.channel == 9 ? " (percussion)" : "") << std::right << "\n";
    }
}

void printSummary(std::ostream& out, const std::string& song, const SongReadResult& read,
                  const std::string& decimalPoint) {
    const SongSummary s = SummarizeSong(read.events);
    out << "song      " << song << "\n";
    out << "events    " << s.events << " (" << s.onEvents << " ON, " << s.offEvents << " OFF";
    if (s.otherEvents > 0) out << ", " << s.otherEvents << " of other kinds, which send nothing";
    out << ")\n";
    out << "duration  " << FormatTimeText(s.duration, decimalPoint) << " s";
    // The two times are compared as printed text, so a difference too small to show at this
    // precision is not mentioned.
    if (FormatTimeText(s.lastLineTime, decimalPoint) != FormatTimeText(s.duration, decimalPoint)) {
        out << " (the Player shows " << FormatTimeText(s.lastLineTime, decimalPoint)
            << ", the time of the last line)";
    }
    out << "\n";
    printChannels(out, s);
    out << "notes     " << noteRange(s.lowNote, s.highNote) << "\n";
    const std::vector<std::string> leftOut = leftOutTexts(read.rejected);
    // This count is rejected.size(), while the texts below may gather many counted lines into one.
    out << "left out  "
        << (read.rejected.empty() ? "none"
                                  : std::to_string(read.rejected.size()) +
                                        (read.rejected.size() == 1 ? " line" : " lines"))
        << "\n";
    for (const std::string& text : leftOut) out << "  " << text << "\n";
}

// True at the first event whose sendsSomething holds; an empty table, or one with only other
// kinds, gives false and leads to exit 4.
bool hasEventsToPlay(const EventTable& events) {
    for (int i = 0; i < events.EventCount; ++i) {
        if (events.sendsSomething(i)) return true;
    }
    return false;
}

int cannotWrite(const SongToolContext& ctx, const std::string& output, const std::string& why) {
    ctx.err << kTool << ": cannot write " << output << ": " << why << "\n";
    return kExitUnwritable;
}

int exportMidi(const SongToolContext& ctx, const std::string& song, const std::string& output,
               const EventTable& events) {
    // The title comes from the song's name. On failure, the Status message becomes the reason
    // printed with exit 5.
    const Status written = WriteSmfFile(events, SongTitleOf(song), output);
    if (!written) return cannotWrite(ctx, output, written.message());
    return kExitDone;
}

// "rendering 0012.30 / 0300.00 s (4 %)", rewritten in place on a terminal
// once a render has taken a while.
class ProgressLine {
  public:
    ProgressLine(const SongToolContext& ctx, int sampleRate, std::string decimalPoint)
        : ctx_(ctx),
          sampleRate_(sampleRate),
          decimalPoint_(std::move(decimalPoint)),
          start_(ctx.clock.now()) {}

    // Prints only on a terminal, and only once kProgressAfterSeconds have passed since
    // construction; after that it prints at most every kProgressEverySeconds. A call with done
    // equal to total passes the interval test, so the last line shown reaches 100 %. For example,
    // 441000 of 13230000 frames at 44100 Hz show 10 of 300 s and 3 %.
    void update(std::int64_t done, std::int64_t total) {
        if (!ctx_.progressLine) return;
        const double now = ctx_.clock.now();
        if (now - start_ < kProgressAfterSeconds || (now < next_ && done < total)) return;
        next_ = now + kProgressEverySeconds;
        shown_ = true;
        // "\r" returns to the start of the line so each update overwrites the one before; the
        // flush shows it without a newline.
        ctx_.err << "\rrendering " << seconds(done) << " / " << seconds(total) << " s ("
                 << done * 100 / total << " %)" << std::flush;
    }
    void finish() {
        // Ends the overwritten line only if one was shown, so a short render adds nothing to
        // stderr.
        if (shown_) ctx_.err << "\n";
    }

  private:
    std::string seconds(std::int64_t frames) const {
        return FormatTimeText(static_cast<double>(frames) / sampleRate_, decimalPoint_);
    }

    const SongToolContext& ctx_;
    int sampleRate_;
    std::string decimalPoint_;
    double start_;
    // Starts at 0, so the first check past kProgressAfterSeconds prints at once.
    double next_ = 0;
    bool shown_ = false;
};

int renderWav(const SongToolContext& ctx, const Invocation& inv, const EventTable& events,
              const std::string& decimalPoint) {
    const std::string& output = inv.files[1];
    // Offline, the render may use every core.
    const SteadyClock clock;
    BuiltinSynth synth(clock,
                       static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    const RenderPlan plan = PlanRender(events, synth.sampleRate());
    // Checked before the output is opened, so a song too long for WAV does not reach
    // ReplacingFile.
    if (!FitsInWav(plan)) {
        const double seconds = static_cast<double>(plan.totalFrames) / synth.sampleRate();
        return cannotWrite(ctx, output,
                           "the song lasts " + FormatTimeText(seconds, decimalPoint) +
                               " s, longer than a WAV file holds");
    }
    // The output is opened before the SoundFont is sought, so an unwritable output ends with exit
    // 5 ahead of a missing SoundFont's exit 6.
    ReplacingFile file(output);
    if (!file.ok()) return cannotWrite(ctx, output, file.error());

    // --soundfont wins over the settings. FindSoundFont resolves the choice, and an empty result
    // means none was found.
    const std::string configured =
        inv.soundFont.empty() ? ReadSynthSettings(ctx.settings).soundFont : inv.soundFont;
    const std::string soundFont = BuiltinSynth::FindSoundFont(configured);
    if (soundFont.empty()) {
        ctx.err << kTool << ": no General MIDI SoundFont found; set SOUNDFONT in the SYNTH group "
                << "of the settings file or give --soundfont\n";
        return kExitNoSoundFont;
    }
    if (!synth.ensureLoaded(soundFont)) {
        ctx.err << kTool << ": cannot load the SoundFont " << soundFont << "\n";
        return kExitNoSoundFont;
    }

    // The volume always comes from the settings, even when --soundfont replaces their SoundFont.
    synth.setVolumeDb(ReadSynthSettings(ctx.settings).volumeDb);
    ProgressLine progress(ctx, synth.sampleRate(), decimalPoint);
    const bool written =
        WriteWavFile(events, plan, synth, file, [&](std::int64_t done, std::int64_t total) {
            progress.update(done, total);
            return true;
        });
    progress.finish();
    // A failed render reports the file's error as the reason.
    if (!written) return cannotWrite(ctx, output, file.error());
    return kExitDone;
}

int runCommand(const SongToolContext& ctx, const Invocation& inv) {
    const std::string& song = inv.files[0];
    std::error_code ec;
    // Refuses an output that is the song itself, such as a link to it. With an error_code,
    // equivalent returns false when the output does not exist yet, so a new output passes.
    if (inv.files.size() == 2 && std::filesystem::equivalent(song, inv.files[1], ec)) {
        return usageError(ctx, "the output " + inv.files[1] + " is the song file itself");
    }
    // Without --decimal-point, the user's separator applies; the same separator formats every time
    // printed later.
    const std::string decimalPoint = inv.decimalPoint.value_or(UserDecimalPoint());
    const Result<SongReadResult> readResult = ReadSongFile(song, decimalPoint);
    if (!readResult) {
        ctx.err << kTool << ": cannot read " << song << ": " << readResult.message() << "\n";
        return kExitUnreadable;
    }
    const SongReadResult& read = *readResult;
    if (inv.command == "info") {
        printSummary(ctx.out, song, read, decimalPoint);
    } else {
        reportLeftOut(ctx, song, read.rejected);
    }
    // Checked after the report, so a song whose every line was left out still names its faults
    // before exit 4.
    if (!hasEventsToPlay(read.events)) {
        ctx.err << kTool << ": " << song << ": no events to play\n";
        return kExitNoEvents;
    }
    int status = kExitDone;
    if (inv.command == "midi") status = exportMidi(ctx, song, inv.files[1], read.events);
    if (inv.command == "wav") status = renderWav(ctx, inv, read.events, decimalPoint);
    // An export or render failure takes precedence over left-out lines; only a finished job can
    // end with 1.
    if (status != kExitDone) return status;
    return read.rejected.empty() ? kExitDone : kExitLinesLeftOut;
}

}  // namespace

int RunSongTool(const std::vector<std::string>& args, const SongToolContext& ctx) {
    if (args.empty()) return usageError(ctx, "no command given");
    const std::string& first = args[0];
    // Help and version are recognised only as the first argument; after a command, --help gives
    // that command's help instead.
    if (first == "-h" || first == "--help") {
        ctx.out << kMainHelp;
        return kExitDone;
    }
    if (first == "--version") {
        ctx.out << kTool << " (" << VersionLabel() << ")\n";
        return kExitDone;
    }
    if (first != "info" && first != "midi" && first != "wav") {
        return usageError(ctx, "unknown command " + first);
    }
    Invocation inv;
    inv.command = first;
    // A wrong argument ends with exit 2 before any file is read or written.
    if (const auto wrong = parseArguments(args, inv)) return usageError(ctx, *wrong);
    if (inv.help) {
        ctx.out << commandHelp(inv.command);
        return kExitDone;
    }
    return runCommand(ctx, inv);
}

}  // namespace orvane
