// The SoundFonts of the system, loading one apart from the live synth, and
// handing it over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "sound/builtin_synth.h"
#include "sound/default_midi_system.h"
#include "sound/soundfont_list.h"
#include "tests/support/files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"
#include "tests/support/soundfonts.h"

namespace orvane {

// Comparing both name and path lets EXPECT_EQ check whole lists of found SoundFonts; it sits in
// namespace orvane so argument-dependent lookup finds it for InstalledSoundFont.
bool operator==(const InstalledSoundFont& a, const InstalledSoundFont& b) {
    return a.name == b.name && a.path == b.path;
}
// Lets gtest show a mismatched entry as "name = path" instead of its raw bytes.
void PrintTo(const InstalledSoundFont& f, std::ostream* os) {
    *os << f.name << " = " << f.path;
}

namespace {

namespace fs = std::filesystem;

// Each test builds its own folder tree under a QTemporaryDir, which is removed with the fixture.
class SoundFontFolders : public testing::Test {
  protected:
    // Writes `bytes` (by default only a RIFF tag) at `name` under the root, creating any parent
    // folders, and returns the resolved path.
    std::string make(const std::string& name, const std::string& bytes = "RIFF") {
        const std::string path = root.filePath(QString::fromStdString(name)).toStdString();
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, bytes);
        // canonical resolves links in the temporary root too, so expected paths match the
        // listing's, which reports files by their real location.
        return fs::canonical(path).string();
    }
    // Unlike make, only forms the path: nothing is created or resolved, so it can name files and
    // links that do not exist.
    std::string at(const std::string& name) const {
        return root.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir root;
};

TEST_F(SoundFontFolders, ListsEachSoundFontFileOnceByNameWithTheFolderOfTwins) {
    const std::string choir = make("one/choir.SF3");
    const std::string piano1 = make("one/Piano.sf2");
    const std::string piano2 = make("two/Piano.sf2");
    make("one/notes.txt");
    make("one/Piano.sf2.bak");
    fs::create_directories(at("one/folder.sf2"));
    fs::create_symlink(piano1, at("one/default-GM.sf2"));  // Debian's default link
    fs::create_symlink(choir, at("two/strings.sf2"));
    fs::create_symlink(at("one/gone.sf2.real"), at("one/gone.sf2"));

    // The extension matches in any case (choir.SF3); notes.txt, the .bak file, the folder named
    // .sf2 and the dangling gone.sf2 are dropped. The links add nothing, since each leads to a
    // file already listed. Both Piano files share a name, so each gets its folder in parentheses
    // while choir stays plain.
    const std::vector<InstalledSoundFont> expected = {
        {"choir", choir},
        {"Piano (" + fs::path(piano1).parent_path().string() + ")", piano1},
        {"Piano (" + fs::path(piano2).parent_path().string() + ")", piano2},
    };
    // The folder "missing" does not exist and is skipped instead of failing the whole listing.
    EXPECT_EQ(ListSoundFonts({at("one"), at("two"), at("missing")}), expected);
    EXPECT_TRUE(ListSoundFonts({at("missing")}).empty());
    // The link's own name, default-GM, is not what is shown.
    EXPECT_EQ(SoundFontName(at("one/default-GM.sf2")), "Piano") << "named by the file it leads to";
    EXPECT_EQ(SoundFontName("/elsewhere/Mine.sf3"), "Mine");
}

// Debian's folders as its packages fill them: fluid-soundfont-gm and
// timgm6mb-soundfont in sf2, musescore-general-soundfont-small in sf3, with
// the links update-alternatives makes (fluid-soundfont-gm's default-GM.sf3
// leads to its .sf2).
TEST_F(SoundFontFolders, ListsEveryFolderDebianInstallsSoundFontsIn) {
    const std::string fluid = make("usr/share/sounds/sf2/FluidR3_GM.sf2");
    const std::string tim = make("usr/share/sounds/sf2/TimGM6mb.sf2");
    const std::string lite = make("usr/share/sounds/sf3/MuseScore_General_Lite.sf3");
    const std::string own = make("usr/share/soundfonts/Own.sf2");
    fs::create_directories(at("etc/alternatives"));
    // Each link under sounds leads to a second link under etc/alternatives, so the listing must
    // follow a chain of two links to find that it leads to a file it already has.
    for (const auto& [link, file] : {std::pair{"sf2/default-GM.sf2", fluid},
                                     {"sf3/default-GM.sf3", fluid},
                                     {"sf3/MuseScore_General.sf3", lite}}) {
        const std::string alternative =
            at("etc/alternatives/" + fs::path(link).filename().string());
        fs::create_symlink(file, alternative);
        fs::create_symlink(alternative, at(std::string("usr/share/sounds/") + link));
    }
    // Sorted by name; none of the three link names appears, and Own shows that the soundfonts
    // folder is searched as well as sf2 and sf3.
    const std::vector<InstalledSoundFont> expected = {
        {"FluidR3_GM", fluid}, {"MuseScore_General_Lite", lite}, {"Own", own}, {"TimGM6mb", tim}};
    // The root prefix makes SystemSoundFontFolders look under the temporary tree and not the real
    // system.
    EXPECT_EQ(ListSoundFonts(SystemSoundFontFolders(root.path().toStdString())), expected);
}

struct Refusal {
    const char* what;
    std::optional<std::string> bytes;  // the file's; none: no file at all
    // The text the message must begin with.
    std::string reason;
};

TEST_F(SoundFontFolders, AFileThatIsNoSoundFontOrCannotBeReadIsRefusedWithWhy) {
    ASSERT_TRUE(test::SmallSoundFontInstalled());
    const std::string small = test::ReadFile(test::kSmallSoundFont);
    const std::string notOne = "SoundFontのファイルではありません";
    const std::string damaged = "壊れているか、読めない形式のSoundFontです";
    // A missing file gives the system's text for ENOENT; empty, text and WAVE files are refused as
    // not a SoundFont; the first 200000 bytes of a real one count as damaged.
    const std::vector<Refusal> cases = {
        {"missing", std::nullopt, std::strerror(ENOENT)},
        {"empty", "", notOne},
        {"text", "[SYNTH]\nSOUNDFONT=x\n", notOne},
        {"wave", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), notOne},
        {"truncated", small.substr(0, 200000), damaged},
    };
    for (const Refusal& c : cases) {
        const std::string path = at(std::string(c.what) + ".sf2");
        if (c.bytes) make(std::string(c.what) + ".sf2", *c.bytes);
        const Result<LoadedSoundFont> loaded = LoadedSoundFont::Load(path);
        EXPECT_FALSE(loaded) << c.what;
        // Only the start is compared, so the message may add detail after the reason.
        EXPECT_EQ(loaded.message().substr(0, c.reason.size()), c.reason) << c.what;
    }
    fs::create_directories(at("folder.sf2"));
    // A folder named like a SoundFont fails with EISDIR's text and nothing more.
    EXPECT_EQ(LoadedSoundFont::Load(at("folder.sf2")).message(), std::strerror(EISDIR));
}

// Plays program 0 with note 60 on channel 0 and drum 38 on channel 9, then renders 22050
// interleaved stereo frames, hence 2 * 22050 floats.
std::vector<float> play(BuiltinSynth& synth) {
    for (const std::int32_t word :
         {PackShortMessage(kProgramChange, 0, 0, 0), PackShortMessage(kNoteOn, 0, 60, 100),
          PackShortMessage(kNoteOn, 9, 38, 100)}) {
        synth.send(*UnpackShortMessage(word));
    }
    std::vector<float> audio(2 * 22050);
    synth.render(audio.data(), 22050);
    return audio;
}

TEST(SoundFontHandOver, ASoundFontLoadedApartPlaysAsOneLoadedInPlace) {
    ASSERT_TRUE(test::SmallSoundFontInstalled());
    BuiltinSynth handed;
    ASSERT_TRUE(handed.ensureLoaded(""));
    const std::vector<float> before = play(handed);
    handed.reset();

    Result<LoadedSoundFont> small = LoadedSoundFont::Load(test::kSmallSoundFont);
    ASSERT_TRUE(small) << small.message();
    handed.useSoundFont(std::move(*small));
    EXPECT_EQ(handed.soundFontPath(), test::kSmallSoundFont);
    BuiltinSynth inPlace;
    ASSERT_TRUE(inPlace.ensureLoaded(test::kSmallSoundFont));
    const std::vector<float> after = play(handed);
    // Exact sample equality: a handed-over SoundFont must sound exactly as one loaded by path.
    EXPECT_EQ(after, play(inPlace)) << "the same gain, polyphony and rate";
    // The default SoundFont sounds different, so the equality above proves the swap took effect.
    EXPECT_NE(after, before) << "the sound changed";
}

// Only the output's thread touches the synth while it renders: the new sound
// waits until the output stops.
TEST(SoundFontHandOver, WhileTheOutputRendersTheNewSoundWaitsForItToStop) {
    ASSERT_TRUE(test::SmallSoundFontInstalled());
    QTemporaryDir dir;
    test::MemorySettings settings;
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", (dir.path() + "/out.wav").toStdString());
    DefaultMidiSystem system(settings);
    BuiltinSynth& synth = system.builtinSynth();
    auto out = test::Opened(system.open(-1));
    ASSERT_NE(out, nullptr);
    const std::string first = synth.soundFontPath();
    // The engine pointer tells whether the synth was replaced.
    const fluid_synth_t* rendering = synth.synth();

    Result<LoadedSoundFont> small = LoadedSoundFont::Load(test::kSmallSoundFont);
    ASSERT_TRUE(small) << small.message();
    synth.useSoundFont(std::move(*small));
    // With the output open, the engine and path stay as they were.
    EXPECT_EQ(synth.synth(), rendering);
    EXPECT_EQ(synth.soundFontPath(), first);

    out.reset();
    // Closing the output lets the waiting SoundFont in: a new engine and the new path.
    EXPECT_NE(synth.synth(), rendering);
    EXPECT_EQ(synth.soundFontPath(), test::kSmallSoundFont);
    out = test::Opened(system.open(-1));
    EXPECT_TRUE(synth.audioRunning());
    // The one load is the default SoundFont at the first open; the handed-over font is used, not
    // loaded again.
    EXPECT_EQ(synth.loadCount(), 1) << "the open takes the new sound, it loads nothing";
}

}  // namespace
}  // namespace orvane
