/*
 * Checks how a PadMapping turns a pointer position into a scale note and a chord, and how Harmony
 * and the key functions derive chord tones, shifts and chord names. Distance from the pad centre
 * at 200,200, in bands of ten, picks a scale degree through the initialised Harmony. The angle
 * from the centre picks a chord sector. ChordFromPointer changes the requested chord only outside
 * the dead zone and only when the sector differs from the chord in force.
 */
#include "composer/harmony.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane {
namespace {

class PadTest : public testing::Test {
  protected:
    // PointerNote reads the scale that InitScale builds, so every pad test needs it first.
    void SetUp() override { harmony.InitScale(); }
    // The pointer moves `distance` right of the centre on the centre's row, so PointerDistance
    // equals `distance`. ScaleName is set before the lookup because PointerNote reads it.
    int noteAtDistance(int distance, int mode) {
        pad.ScaleName = mode;
        pad.MapPointer(200.0f + static_cast<float>(distance), 200.0f);
        return pad.PointerNote(harmony);
    }
    Harmony harmony;
    PadMapping pad;
};

TEST_F(PadTest, DistanceBandsWalkTheScaleUpwardFromTheCentre) {
    const int major[] = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65,
                         67, 69, 71, 72, 74, 76, 77, 79, 81, 83};
    // Each band is ten units wide, and both ends of a band give the same note. For example,
    // distances 40 and 49 are both band 4, which is 55.
    for (int band = 0; band <= 20; ++band) {
        EXPECT_EQ(noteAtDistance(band * 10, 0), major[band]) << "band " << band;
        EXPECT_EQ(noteAtDistance(band * 10 + 9, 0), major[band]) << "band " << band;
    }
    for (int mode = 0; mode < 3; ++mode) {
        for (int d : {0, 9}) EXPECT_EQ(noteAtDistance(d, mode), 48);
        for (int d : {70, 79}) EXPECT_EQ(noteAtDistance(d, mode), 60);
    }
    // The repeated degrees: neighbouring bands that share a note.
    EXPECT_EQ(noteAtDistance(35, 1), 55);
    EXPECT_EQ(noteAtDistance(45, 1), 55);
    EXPECT_EQ(noteAtDistance(55, 2), 57);
    EXPECT_EQ(noteAtDistance(65, 2), 57);
    EXPECT_EQ(noteAtDistance(25, 2), 51);
    // The corner of the pad's square lies in band 28.
    pad.ScaleName = 0;
    pad.MapPointer(400, 400);
    // The corner is 200,200 from the centre, so sqrt(80000) ≈ 282.84 rounds to 283, which is band
    // 28.
    EXPECT_EQ(pad.PointerDistance, 283);
    EXPECT_EQ(pad.PointerNote(harmony), 96);
}

TEST_F(PadTest, PositionsRoundHalfToEven) {
    // Halves go to the even neighbour: 200.5 becomes 200 and 201.5 becomes 202.
    pad.MapPointer(200.5f, 201.5f);
    EXPECT_EQ(pad.PointerX, 200);
    EXPECT_EQ(pad.PointerY, 202);
    pad.MapPointer(203.0f, 204.0f);  // 3-4-5
    EXPECT_EQ(pad.PointerDistance, 5);
}

TEST_F(PadTest, DirectionChoosesTheChord) {
    struct Case {
        float x, y;
        int chord;
        double angle;
    } cases[] = {
        {200, 100, 0, -1.57},
        {200, 300, 3, 1.57},
        {250, 200, 2, 0.0},
        {150, 200, 5, 3.14},
        {300, 100, 1, std::atan(-1.0)},
        {300, 300, 3, std::atan(1.0)},
        {100, 300, 4, std::atan(-1.0) + 3.14},
        {100, 100, 6, std::atan(1.0) + 3.14},
        {150, 50, 0, std::atan(3.0) + 3.14},
    };
    for (const auto& c : cases) {
        PadMapping p;
        // With -1 requested, any sector's chord shows up as a change.
        p.RequestedChord = -1;
        p.MapPointer(c.x, c.y);
        p.ChordFromPointer(-2);  // a current chord that no sector gives
        // Left of the centre the angle is atan(dy/dx) + 3.14, so angles run from about -1.57 to
        // 4.71 rather than wrapping at pi. For 150,50 that is atan(3) + 3.14 ≈ 4.39, which is past
        // 4.27 and so chord 0.
        EXPECT_FLOAT_EQ(p.PointerAngle, static_cast<float>(c.angle)) << c.x << ',' << c.y;
        EXPECT_EQ(p.RequestedChord, c.chord) << c.x << ',' << c.y;
    }
}

TEST(ChordForAngle, ABoundaryBelongsToTheEarlierRow) {
    auto f = [](double v) { return static_cast<float>(v); };
    auto below = [](float v) { return std::nextafter(v, -10.0f); };
    auto above = [](float v) { return std::nextafter(v, 10.0f); };
    // Exactly at -1.11 the chord is already 1, while exactly at -0.21, 0.67, 1.57, 2.47, 3.37 and
    // 4.27 it is still the lower one. Angles past 4.27 or below -1.11 fall to chord 0.
    struct Case {
        float angle;
        int chord;
    } cases[] = {
        {f(-1.57), 0}, {below(f(-1.57)), 0}, {below(f(-1.11)), 0}, {f(-1.11), 1},
        {f(-0.21), 1}, {above(f(-0.21)), 2}, {f(0.67), 2},         {above(f(0.67)), 3},
        {f(1.57), 3},  {above(f(1.57)), 4},  {f(2.47), 4},         {above(f(2.47)), 5},
        {f(3.37), 5},  {above(f(3.37)), 6},  {f(4.27), 6},         {above(f(4.27)), 0},
        {f(4.711), 0}, {f(-3.0), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ChordForAngle(c.angle), c.chord) << c.angle;
}

TEST_F(PadTest, TheDeadZoneAndTheChordInForceLeaveTheRequestAlone) {
    pad.RequestedChord = 4;
    // Distance 40 still counts as dead zone and 41 does not, so the boundary is inclusive.
    pad.MapPointer(240, 200);  // distance 40, in the dead zone
    pad.ChordFromPointer(0);
    EXPECT_EQ(pad.RequestedChord, 4);
    pad.MapPointer(241, 200);
    pad.ChordFromPointer(0);
    EXPECT_EQ(pad.RequestedChord, 2);

    // Chord 0 in force: request 3, then move back into chord 0's sector.
    pad.MapPointer(200, 300);
    pad.ChordFromPointer(0);
    EXPECT_EQ(pad.RequestedChord, 3);
    // Back in chord 0's sector while chord 0 is in force, the pending request of 3 stays.
    pad.MapPointer(200, 100);
    pad.ChordFromPointer(0);
    EXPECT_EQ(pad.RequestedChord, 3);
}

TEST(Harmony, ChordTonesFollowTheDegree) {
    Harmony h;
    // A default Harmony holds zeros until SetChordTones runs.
    EXPECT_EQ(h.ChordTones, (std::array<int, 3>{0, 0, 0}));
    h.SetChordTones(6);
    // The tones are semitones above C and may pass 12. Degree 6 gives B, D, F as 11, 14, 17.
    EXPECT_EQ(h.ChordTones, (std::array<int, 3>{11, 14, 17}));
    h.SetChordTones(3);
    EXPECT_EQ(h.ChordTones, (std::array<int, 3>{5, 9, 12}));
    // Degrees 7 and -1 are out of range and leave the last tones, 5, 9, 12, in place.
    h.SetChordTones(7);
    h.SetChordTones(-1);
    EXPECT_EQ(h.ChordTones, (std::array<int, 3>{5, 9, 12}));
}

// Each key moves the sound by the smaller way from C, so no part moves more
// than half an octave from the range it was written for.
TEST(Keys, EachKeyShiftsBySmallestWayFromC) {
    const struct {
        const char* name;
        int key, shift;
    } cases[] = {
        {"C", 0, 0},    {"D♭", 1, 1},  {"D", 2, 2},      {"E♭", 3, 3},     {"E", 4, 4},
        {"F", 5, 5},    {"F♯", 6, 6},  {"G", 7, -5},     {"A♭", 8, -4},    {"A", 9, -3},
        {"B♭", 10, -2}, {"B", 11, -1}, {"below", -1, 0}, {"above", 12, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyShift(c.key), c.shift) << c.name;
        // The shift reaches the key's tonic.
        if (c.key >= 0 && c.key < kKeyCount) {
            // For example, G: (-5 + 12) % 12 = 7.
            EXPECT_EQ((c.shift + 12) % 12, c.key) << c.name;
        }
    }
}

TEST(Keys, TheRingNamesTheChordsOfTheKeyAsItsSignatureSpellsThem) {
    using Names = std::array<std::string, kChordCount>;
    EXPECT_EQ(ChordNamesInKey(0), kChordNames);
    EXPECT_EQ(ChordNamesInKey(2), (Names{"D", "Em", "F♯m", "G", "A", "Bm", "C♯m(♭5)"}));
    EXPECT_EQ(ChordNamesInKey(3), (Names{"E♭", "Fm", "Gm", "A♭", "B♭", "Cm", "Dm(♭5)"}));
    // The far ends of both signatures: F♯ has E♯, D♭ has G♭.
    EXPECT_EQ(ChordNamesInKey(6), (Names{"F♯", "G♯m", "A♯m", "B", "C♯", "D♯m", "E♯m(♭5)"}));
    EXPECT_EQ(ChordNamesInKey(1), (Names{"D♭", "E♭m", "Fm", "G♭", "A♭", "B♭m", "Cm(♭5)"}));
    EXPECT_EQ(ChordNamesInKey(11)[6], "A♯m(♭5)");
    // Keys outside 0 to 11 fall back to the names of key 0.
    EXPECT_EQ(ChordNamesInKey(12), kChordNames);
    EXPECT_EQ(ChordNamesInKey(-1), kChordNames);
}

}  // namespace
}  // namespace orvane
