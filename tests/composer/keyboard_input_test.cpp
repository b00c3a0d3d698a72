// A MIDI keyboard playing the Composer, and the MIDI clock the Composer sends
// for the rest of the studio.
#include "composer/keyboard_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "composer/midi_clock.h"
#include "midi/own_ports.h"
#include "tests/composer/composer_rig.h"
#include "tests/support/midi_words.h"

namespace orvane {
namespace {

using test::ComposerRig;

constexpr int kBassChannel = 6;
constexpr int kC = 0, kDm = 1, kEm = 2, kF = 3, kG = 4, kAm = 5, kBdim = 6;

unsigned PitchClasses(std::initializer_list<int> notes) {
    unsigned pcs = 0;
    for (int n : notes) pcs |= 1u << (n % 12);
    return pcs;
}

struct Held {
    std::vector<int> notes;
    int chord;
};
void PrintTo(const Held& h, std::ostream* os) {
    for (int n : h.notes) *os << n << " ";
}

class ChordMatching : public testing::TestWithParam<Held> {};

TEST_P(ChordMatching, HeldNotesChooseTheirChord) {
    unsigned pcs = 0;
    for (int n : GetParam().notes) pcs |= PitchClasses({n});
    EXPECT_EQ(ChordForPitchClasses(pcs), GetParam().chord);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChordMatching,
    testing::Values(
        // Triads, in any inversion and doubling.
        Held{{48, 52, 55}, kC}, Held{{50, 53, 57}, kDm}, Held{{53, 57, 62}, kDm},
        Held{{45, 50, 53, 38}, kDm}, Held{{52, 55, 59}, kEm}, Held{{41, 45, 48}, kF},
        Held{{43, 47, 50}, kG}, Held{{45, 48, 52}, kAm}, Held{{47, 50, 53}, kBdim},
        // Seventh chords count as their triads, whichever seventh.
        Held{{48, 52, 55, 59}, kC}, Held{{48, 52, 55, 58}, kC}, Held{{43, 47, 50, 53}, kG},
        Held{{45, 48, 52, 55}, kAm}, Held{{47, 50, 53, 57}, kBdim}, Held{{50, 53, 57, 48}, kDm},
        // A single note or a bare fifth: the chord on that root.
        Held{{50}, kDm}, Held{{38, 50}, kDm}, Held{{43, 50}, kG}, Held{{47, 53}, kBdim},
        Held{{48, 43}, kC},
        // Nothing that fits: a note outside the key, a third alone, a
        // fourth chord, a cluster, a power chord on B, an added sixth to F.
        Held{{49}, -1}, Held{{48, 52}, -1}, Held{{48, 53, 58}, -1}, Held{{48, 50, 52}, -1},
        Held{{47, 54}, -1}, Held{{53, 57, 48, 50, 55}, -1}, Held{{}, -1}));

// The same shapes are read in the key: D-F♯-A is the first degree in D.
TEST(ChordMatchingInAKey, HeldNotesChooseTheDegreeOfTheirChordInTheKey) {
    const struct {
        int key;
        std::initializer_list<int> notes;
        int chord;
    } cases[] = {
        {2, {50, 54, 57}, kC},    {2, {54, 57, 62}, kC},     {2, {52, 55, 59}, kDm},
        {2, {49, 52, 55}, kBdim}, {2, {57, 61, 64, 67}, kG}, {2, {50, 53, 57}, -1},
        {2, {48, 52, 55}, -1},    {7, {43, 47, 50}, kC},     {7, {42, 45, 48}, kBdim},
        {10, {46, 50, 53}, kC},   {10, {48, 51, 55}, kDm},   {10, {51}, kF},
        {11, {47, 51, 54}, kC},   {11, {46, 49, 52}, kBdim}, {0, {48, 52, 55}, kC},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChordForPitchClasses(PitchClasses(c.notes), c.key), c.chord)
            << "key " << c.key << ", first note " << *c.notes.begin();
    }
}

// ---- The keyboard on the Composer ---------------------------------------------------------

class KeyboardTest : public testing::Test {
  protected:
    // Sends a note on or off from the keyboard at `dt` seconds after the start.
    void key(double dt, int note, int velocity) {
        rig.at(dt, [this, note, velocity] { keys.Receive(test::on(0, note, velocity)); });
    }
    std::vector<int> bassNotes(double from, double to) const {
        std::vector<int> notes;
        for (const auto& s : rig.noteOns(kBassChannel)) {
            if (s.at > rig.t0 + from && s.at < rig.t0 + to) {
                notes.push_back(UnpackShortMessage(s.word)->data1);
            }
        }
        return notes;
    }

    ComposerRig rig{ORVANE_SOURCE_DATA_DIR};
    KeyboardInput keys{rig.composer, 60};
};

// D-F-A during a performance: the chord is taken over after the next step,
// as one the pointer asks for, and the bass plays D from then on.
TEST_F(KeyboardTest, HeldKeysBelowTheSplitChooseTheChord) {
    key(0.45, 50, 100);
    key(0.451, 53, 100);
    key(0.452, 57, 100);
    rig.at(0.47, [this] {
        EXPECT_EQ(rig.composer.pad.RequestedChord, kDm);
        EXPECT_EQ(rig.composer.CurrentChord, kC) << "not before the next step";
    });
    rig.at(2.1, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(rig.composer.CurrentChord, kDm);
    const std::vector<int> beforeKeys = bassNotes(-1, 0.45);
    const std::vector<int> afterKeys = bassNotes(0.45, 2.2);
    ASSERT_FALSE(beforeKeys.empty());
    ASSERT_FALSE(afterKeys.empty());
    for (int n : beforeKeys) EXPECT_EQ(n, 36);
    for (int n : afterKeys) EXPECT_EQ(n, 38);
}

// The keys of a chord struck by hand arrive a few milliseconds apart: the
// chord requested is the one struck, never what its first keys alone make.
// The requested chord is watched every half millisecond of a performance:
// never before its time, and within a millisecond after it.
struct Strike {
    const char* name;
    std::vector<std::pair<double, int>> keys;       // at, note; a negative note lets go
    std::vector<std::pair<double, int>> requested;  // the chords requested, from when
};
void PrintTo(const Strike& s, std::ostream* os) {
    *os << s.name;
}

class StrikeTest : public KeyboardTest, public testing::WithParamInterface<Strike> {};

TEST_P(StrikeTest, TheChordRequestedIsTheOneStruck) {
    rig.composer.RequestChord(kF);
    for (const auto& [at, note] : GetParam().keys) {
        if (note >= 0) key(at, note, 100);
        if (note < 0) key(at, -note, 0);
    }
    std::vector<std::pair<double, int>> requested{{0, kF}};
    for (int i = 0; i <= 800; ++i) {
        const double at = 0.4 + i * 0.0005;
        rig.at(at, [this, at, &requested] {
            if (rig.composer.pad.RequestedChord != requested.back().second) {
                requested.emplace_back(at, rig.composer.pad.RequestedChord);
            }
        });
    }
    rig.at(0.9, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);

    const auto& expected = GetParam().requested;
    ASSERT_EQ(requested.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requested[i + 1].second, expected[i].second) << i;
        // Seen at the first look after: the loop takes it on its next round.
        EXPECT_GE(requested[i + 1].first, expected[i].first - 1e-9) << i;
        EXPECT_LE(requested[i + 1].first, expected[i].first + 0.0011) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StrikeTest,
    testing::Values(
        // A triad is taken as soon as its last key is down.
        Strike{"E-G-C within 10 ms", {{0.455, 52}, {0.46, 55}, {0.465, 48}}, {{0.465, kC}}},
        Strike{"C-E-G-C in the same millisecond",
               {{0.455, 48}, {0.455, 52}, {0.455, 55}, {0.455, 60}},
               {{0.455, kC}}},
        // Anything else waits out the spread from the first key.
        Strike{"E alone", {{0.455, 52}}, {{0.495, kEm}}},
        Strike{"a fifth D-A", {{0.455, 50}, {0.47, 57}}, {{0.495, kDm}}},
        Strike{"a grace note let go", {{0.455, 50}, {0.46, -50}}, {{0.495, kDm}}},
        Strike{"E-G, a third alone", {{0.455, 52}, {0.47, 55}}, {}},
        // Keys further apart are strikes of their own.
        Strike{"D, A, G 100 ms apart",
               {{0.455, 50}, {0.54, -50}, {0.555, 57}, {0.64, -57}, {0.655, 55}},
               {{0.495, kDm}, {0.595, kAm}, {0.695, kG}}},
        Strike{"E-G-C held, 100 ms apart",
               {{0.455, 52}, {0.555, 55}, {0.655, 48}},
               {{0.495, kEm}, {0.655, kC}}}));

// E-G-C struck across a step: the bass, which plays on the step after the
// next, never plays the E of Em, nor does the screen show it.
TEST_F(KeyboardTest, AChordStruckAcrossAStepNeverSoundsAsAnother) {
    std::vector<int> shown;
    rig.composer.onDraw = [&] { shown.push_back(rig.composer.CurrentChord); };
    // Step 7 falls due at 0.375 and the bass plays on step 8, at 0.4375.
    key(0.372, 52, 100);
    key(0.376, 55, 100);
    key(0.381, 48, 100);
    rig.at(0.8, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    const std::vector<int> bass = bassNotes(0.3, 0.8);
    ASSERT_FALSE(bass.empty());
    for (int n : bass) EXPECT_NE(n, 40) << "the E of Em";
    EXPECT_EQ(bass.back(), 36);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kEm), 0);
}

TEST_F(KeyboardTest, LettingKeysGoOrPlayingNoChordChangesNothing) {
    for (int n : {47, 50, 53}) keys.Receive(test::on(0, n, 90));  // B-D-F
    EXPECT_EQ(rig.composer.pad.RequestedChord, kBdim);
    // Letting B go first leaves D-F, then F alone: neither chooses.
    keys.Receive(test::off(0, 47));
    keys.Receive(test::on(0, 50, 0));
    EXPECT_EQ(rig.composer.pad.RequestedChord, kBdim);
    keys.Receive(test::on(0, 49, 90));  // F with C#: no chord of the key
    EXPECT_EQ(rig.composer.pad.RequestedChord, kBdim);
    EXPECT_TRUE(rig.system.sent().empty()) << "chord keys sound nothing themselves";
}

// A key from the split up, whether or not a performance runs: the melody at
// the velocity played, on the melody's channel and in the take.
TEST_F(KeyboardTest, KeysFromTheSplitUpPlayTheMelodyAtTheirVelocity) {
    rig.control.CloseMidiPort(rig.composer.midiPort);
    rig.system.clearSent();
    keys.Receive(test::on(3, 72, 64));
    EXPECT_TRUE(rig.control.MidiIsOpen()) << "a key opens the port, as a press on the pad does";
    keys.Receive(test::on(3, 72, 0));
    EXPECT_EQ(rig.system.words(),
              (std::vector<std::int32_t>{test::pc(0, 81), test::on(0, 72, 64), test::off(0, 72)}));

    rig.at(0.3, [this] { keys.Receive(test::on(0, 60, 33)); });
    rig.at(0.4, [this] { keys.Receive(PackShortMessage(kNoteOff, 0, 60, 64)); });
    rig.at(0.5, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF2);  // the save dialog is cancelled; the take stays
    std::vector<std::string> melody;
    for (const auto& line : rig.composer.take.lines()) {
        const std::string fields = line.substr(line.find('\t') + 1);  // without the time
        if (fields.rfind("ON\t1\t", 0) == 0 || fields.rfind("OFF\t1\t", 0) == 0) {
            melody.push_back(fields);
        }
    }
    EXPECT_EQ(melody, (std::vector<std::string>{"ON\t1\t81\t60\t33", "OFF\t1\t60"}));
}

TEST_F(KeyboardTest, TheSplitSetsWhereTheMelodyBegins) {
    KeyboardInput low(rig.composer, 48);
    low.Receive(test::on(0, 50, 100));
    EXPECT_EQ(rig.composer.voices.MelodyNote, 50);
    EXPECT_EQ(rig.composer.pad.RequestedChord, kC);
    KeyboardInput chordsOnly(rig.composer, 128);
    chordsOnly.Receive(test::on(0, 127, 100));  // a G, alone once the spread has passed
    rig.clock.advance(KeyboardInput::kStrikeSpread + 0.001);
    rig.composer.TakeDueChord();
    EXPECT_EQ(rig.composer.pad.RequestedChord, kG);
    EXPECT_EQ(rig.composer.voices.MelodyNote, 50);
}

// In D the chord keys are read in D and the bass plays its root; the melody
// keys sound as played, not moved with the key.
TEST_F(KeyboardTest, InAKeyTheChordIsReadInItAndTheMelodySoundsAsPlayed) {
    rig.composer.SetKey(2);
    rig.composer.RequestChord(kF);
    key(0.45, 50, 100);
    key(0.451, 54, 100);
    key(0.452, 57, 100);
    rig.at(0.5, [this] { keys.Receive(test::on(0, 72, 100)); });
    rig.at(0.6, [this] { keys.Receive(test::on(0, 72, 0)); });
    rig.at(1.2, [this] { rig.composer.KeyDown(kKeyF3); });
    rig.composer.KeyDown(kKeyF1);
    EXPECT_EQ(rig.composer.CurrentChord, kC);
    const std::vector<int> afterKeys = bassNotes(0.5, 1.3);
    ASSERT_FALSE(afterKeys.empty());
    for (int n : afterKeys) EXPECT_EQ(n, 38) << "D, the root of the first degree in D";
    int melody = -1;
    for (const auto& s : rig.noteOns(kMelodyChannel)) melody = UnpackShortMessage(s.word)->data1;
    EXPECT_EQ(melody, 72);
}

// The pad and the keys share one melody: whichever starts a note ends the one
// sounding, so no note is left hanging.
TEST_F(KeyboardTest, ThePadAndTheKeysLeaveNoMelodyNoteHanging) {
    rig.system.clearSent();
    keys.Receive(test::on(0, 72, 100));
    keys.Receive(test::on(0, 76, 100));  // legato: 72 ends first
    rig.composer.MouseDown(kLeftButton, 200, 150);
    const int padNote = rig.composer.voices.MelodyNote;
    keys.Receive(test::on(0, 76, 0));  // the pad has taken over: nothing
    keys.Receive(test::on(0, 79, 100));
    rig.composer.MouseUp(kLeftButton, 200, 150);
    std::map<int, int> sounding;
    for (const auto w : rig.system.words()) {
        const auto m = UnpackShortMessage(w);
        if (m->kind() == kNoteOn && m->data2 > 0) ++sounding[m->data1];
        if (m->kind() == kNoteOff || (m->kind() == kNoteOn && m->data2 == 0)) {
            sounding[m->data1] = std::max(0, sounding[m->data1] - 1);
        }
    }
    for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << "note " << note;
    EXPECT_NE(padNote, 76);
}

}  // namespace
}  // namespace orvane
