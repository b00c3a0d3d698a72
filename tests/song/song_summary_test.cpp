/*
 * Checks that the song summary counts events by kind, finds the song's length and note range, and
 * groups them per channel. Events come from song text that has been read in, and the summary is
 * built from those events. It also checks that note numbers become names with their octaves.
 */
#include "song/song_summary.h"

#include <gtest/gtest.h>

#include "song/song_reader.h"

namespace orvane {
namespace {

TEST(SongSummary, CountsChannelsProgramsAndNotesAsTheSongPlaysThem) {
    // Each line has a time, a kind and a channel. ON lines also have a program, a note and a
    // velocity. OFF lines have only a note.
    const SongReadResult song = ReadSongText(
        "0000.50\tON\t9\t1\t42\t100\r\n"
        "-000.25\tON\t8\t94\t67\t80\r\n"  // before the start: plays at once
        "0002.00\tOFF\t9\t42\r\n"
        "0001.00\tON\t8\t114\t60\t80\r\n"
        "0001.00\tON\t8\t94\t72\t80\r\n"  // a program used again is listed once
        "0001.50\tOFF\t3\t50\r\n"         // a channel with no ON event
        "0001.75\ton\t5\t1\t2\t3\r\n",    // another kind: counted, sends nothing
        ".");
    const SongSummary s = SummarizeSong(song.events);
    EXPECT_EQ(s.events, 7);
    EXPECT_EQ(s.onEvents, 4);
    EXPECT_EQ(s.offEvents, 2);
    EXPECT_EQ(s.otherEvents, 1);
    // The duration is the latest time in the song (the OFF at 2.00), not the final line's 1.75.
    EXPECT_DOUBLE_EQ(s.duration, 2.0);
    EXPECT_DOUBLE_EQ(s.lastLineTime, 1.75);
    // Only ON notes set the range, so channel 3's lone OFF leaves its lowNote at -1.
    EXPECT_EQ(s.lowNote, 42);
    EXPECT_EQ(s.highNote, 72);
    ASSERT_EQ(s.channels.size(), 3u);
    // Channels come in ascending order of number: 3, 8, 9.
    const ChannelUse& off = s.channels[0];
    EXPECT_EQ(off.channel, 3);
    EXPECT_TRUE(off.programs.empty());
    EXPECT_EQ(off.lowNote, -1);
    EXPECT_EQ(off.offEvents, 1);
    const ChannelUse& chords = s.channels[1];
    EXPECT_EQ(chords.channel, 8);
    EXPECT_EQ(chords.programs, (std::vector<int>{94, 114}));
    EXPECT_EQ(chords.lowNote, 60);
    EXPECT_EQ(chords.highNote, 72);
    EXPECT_EQ(chords.onEvents, 3);
    EXPECT_EQ(s.channels[2].channel, 9);
    EXPECT_EQ(s.channels[2].offEvents, 1);
}

TEST(SongSummary, AnEmptySongHasNoLengthNoChannelsAndNoNotes) {
    const SongSummary s = SummarizeSong(ReadSongText("\r\n", ".").events);
    EXPECT_EQ(s.events, 0);
    EXPECT_EQ(s.duration, 0);
    EXPECT_TRUE(s.channels.empty());
    EXPECT_EQ(s.lowNote, -1);
}

TEST(SongSummary, NoteNamesCountOctavesFromMiddleCAsC4) {
    // The octave is note / 12 - 1. For example, 127 is 10 * 12 + 7, which gives G9.
    const std::pair<int, const char*> cases[] = {{0, "C-1"}, {11, "B-1"}, {12, "C0"}, {35, "B1"},
                                                 {60, "C4"}, {61, "C#4"}, {69, "A4"}, {127, "G9"}};
    for (const auto& [note, name] : cases) EXPECT_EQ(NoteName(note), name) << note;
}

}  // namespace
}  // namespace orvane
