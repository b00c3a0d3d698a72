/*
 * Checks how a MIDI channel message packs into a 32-bit word, with the status byte lowest and the
 * data bytes above it, and that unpacking and validation reject any value or word that cannot be
 * MIDI.
 */
#include "midi/short_message.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(PackShortMessage, StatusThenDataBytesFromTheLowEnd) {
    struct Case {
        int kind, channel, d1, d2;
        std::int32_t word;
    } cases[] = {
        {kNoteOn, 9, 42, 100, 6564505},     // 0x99 + 42 * 256 + 100 * 65536
        {kProgramChange, 0, 81, 0, 20928},  // 0xC0 + 81 * 256
        {kNoteOff, 0, 60, 0, 0x80 + 60 * 256},
        {kNoteOn, 15, 127, 127, 0x9F + 127 * 256 + 127 * 65536},
        {kNoteOn, 6, 36, 0, 0x96 + 36 * 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackShortMessage(c.kind, c.channel, c.d1, c.d2), c.word);
        // Each packed word must unpack to the same kind, channel and data bytes, so the two
        // functions are checked as inverses; for example 0x99 (153) + 42 * 256 (10752) + 100 *
        // 65536 (6553600) gives 6564505.
        const auto m = UnpackShortMessage(c.word);
        ASSERT_TRUE(m.has_value()) << c.word;
        EXPECT_EQ(m->kind(), c.kind);
        EXPECT_EQ(m->channel(), c.channel);
        EXPECT_EQ(m->data1, c.d1);
        EXPECT_EQ(m->data2, c.d2);
        // A program change carries one data byte, so its size is 2 and its data2 reads 0; every
        // other case here carries two.
        EXPECT_EQ(m->size, c.kind == kProgramChange ? 2 : 3);
    }
}

// kNoteOn + 1 has channel bits inside the kind and 0x70 lacks the status bit, so a kind must be a
// bare status nibble.
TEST(ShortMessageValidity, OutOfRangeValuesNeverMakeAMessage) {
    struct Case {
        int kind, channel, d1, d2;
    } bad[] = {
        {kNoteOn, 16, 60, 100}, {kNoteOn, -1, 60, 100}, {kNoteOn, 0, 128, 100},
        {kNoteOn, 0, 60, 128},  {kNoteOn, 0, -1, 100},  {0x70, 0, 60, 100},
        {0xF0, 0, 0, 0},        {kNoteOn + 1, 0, 0, 0},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(IsValidChannelMessage(c.kind, c.channel, c.d1, c.d2))
            << c.kind << ' ' << c.channel << ' ' << c.d1 << ' ' << c.d2;
    }
    // The lower bounds are inclusive: channel 0 with both data bytes at 0 still makes a valid
    // note-on.
    EXPECT_TRUE(IsValidChannelMessage(kNoteOn, 0, 0, 0));
    // Words whose bytes cannot be MIDI: running status, data bytes with the
    // top bit set, bits above the third byte, a program change with a second byte.
    for (std::int32_t word : {0x3C40, 0x80 + 128 * 256, 0x90 + 128 * 65536, 0x01000090, -1,
                              0xC0 + 81 * 256 + 65536, 0xF8}) {
        EXPECT_FALSE(UnpackShortMessage(word).has_value()) << word;
    }
}

}  // namespace
}  // namespace orvane
