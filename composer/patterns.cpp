#include "composer/patterns.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvane {

const std::array<std::string, kPatternCount> kPatternNames = {"Standard", "Funk", "Rock", "Ballad",
                                                              "Metal"};

namespace {

constexpr int kBassVoice = 10;
constexpr int kGroupAFirstVoice = 4;
constexpr int kGroupBFirstVoice = 7;
constexpr int kNoNote = -1;

// Reads up to `count` lines of a text file; a line end is CR LF or LF. Lines
// the file does not have come back empty.
template <size_t Count>
std::array<std::string, Count> readLines(const std::filesystem::path& path) {
    std::array<std::string, Count> lines{};
    std::ifstream in(path);
    for (auto& line : lines) {
        if (!std::getline(in, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
}

std::filesystem::path patternFile(const std::string& folder, char kind, int n) {
    return std::filesystem::path(folder) / (std::string(1, kind) + std::to_string(n) + ".txt");
}

// The three tones of the chord in force, shifted by the octave a character names.
int groupANote(char c, const std::array<int, 3>& tones) {
    if (c >= '0' && c <= '2') return tones[static_cast<size_t>(c - '0')] + 60;
    if (c >= '3' && c <= '5') return tones[static_cast<size_t>(c - '3')] + 48;
    if (c >= 'a' && c <= 'c') return tones[static_cast<size_t>(c - 'a')] + 72;
    if (c >= 'd' && c <= 'f') return tones[static_cast<size_t>(c - 'd')] + 84;
    if (c == '9') return tones[0] + 74;  // the ninth above the middle octave
    return kNoNote;
}

int groupBNote(char c, const std::array<int, 3>& tones) {
    if (c >= '0' && c <= '2') return tones[static_cast<size_t>(c - '0')] + 60;
    if (c >= 'a' && c <= 'c') return tones[static_cast<size_t>(c - 'a')] + 72;
    return kNoNote;
}

}  // namespace

int StepVelocity(int step) {
    int velocity = 80;
    if (step % 2 == 0) velocity += 5;
    if (step % 4 == 0) velocity += 10;
    if (step % 8 == 0) velocity += 15;
    if (step % 16 == 0) velocity += 5;
    return velocity;
}

Patterns::Patterns(VoiceBank& voices, const Harmony& harmony)
    : voices_(voices), harmony_(harmony), names_(kPatternNames.begin(), kPatternNames.end()) {
    resizeTables(kPatternCount);
}

void Patterns::LoadPatterns(const std::string& folder) {
    names_.clear();
    resizeTables(0);
    for (int n = 0; n < kPatternCount; ++n) {
        StyleLines lines;
        lines.name = kPatternNames[static_cast<size_t>(n)];
        const auto drum = readLines<6>(patternFile(folder, 'd', n));
        std::copy_n(drum.begin(), 4, lines.drums.begin());
        std::copy_n(drum.begin() + 4, 2, lines.accents.begin());
        lines.groupA = readLines<3>(patternFile(folder, 'a', n));
        lines.groupB = readLines<3>(patternFile(folder, 'b', n));
        AddStyle(lines);
    }
}

void Patterns::AddStyle(const StyleLines& style) {
    for (size_t r = 0; r < DrumLines.size(); ++r) DrumLines[r].push_back(style.drums[r]);
    for (size_t r = 0; r < AccentLines.size(); ++r) AccentLines[r].push_back(style.accents[r]);
    for (size_t r = 0; r < GroupALines.size(); ++r) GroupALines[r].push_back(style.groupA[r]);
    for (size_t r = 0; r < GroupBLines.size(); ++r) GroupBLines[r].push_back(style.groupB[r]);
    names_.push_back(style.name);
}

void Patterns::resizeTables(size_t count) {
    for (auto& row : DrumLines) row.resize(count);
    for (auto& row : AccentLines) row.resize(count);
    for (auto& row : GroupALines) row.resize(count);
    for (auto& row : GroupBLines) row.resize(count);
}

void Patterns::PlayStep(int step, int patternIndex, int currentChord) {
    PlayBassStep(step, currentChord);
    PlayDrumStep(step, patternIndex);
    PlayGroupAStep(step, patternIndex);
    PlayGroupBStep(step, patternIndex);
}

void Patterns::PlayBassStep(int step, int currentChord) {
    const char c = StepChar(kBassLine, step);
    const int root = harmony_.MajorScale[static_cast<size_t>(currentChord)] + 36;
    chordAction(kBassVoice, c, c == '0' ? root : kNoNote);
}

void Patterns::PlayDrumStep(int step, int patternIndex) {
    const auto p = static_cast<size_t>(patternIndex);
    // Accents first, so that they already apply to a strike of the same step.
    accent(0, StepChar(AccentLines[0][p], step));
    accent(1, StepChar(AccentLines[1][p], step));
    for (size_t r = 0; r < DrumLines.size(); ++r) {
        strike(static_cast<int>(r), StepChar(DrumLines[r][p], step));
    }
}

void Patterns::PlayGroupAStep(int step, int patternIndex) {
    playChordGroup(GroupALines, kGroupAFirstVoice, groupANote, step, patternIndex);
}

void Patterns::PlayGroupBStep(int step, int patternIndex) {
    playChordGroup(GroupBLines, kGroupBFirstVoice, groupBNote, step, patternIndex);
}

// Every voice of the group gets the step's velocity before any of them sounds.
// The group's voices share a channel, where a note off ends its pitch whoever
// struck it: so every voice of the group ends its old note before any of them
// strikes, or one voice's old note (E in C) would end the same pitch that
// another voice has just struck for the new chord (E in Em).
void Patterns::playChordGroup(const LineTable<3>& lines, int firstVoice, NoteForChar noteFor,
                              int step, int patternIndex) {
    const auto p = static_cast<size_t>(patternIndex);
    std::array<int, 3> notes{};
    for (size_t i = 0; i < lines.size(); ++i) {
        const int voice = firstVoice + static_cast<int>(i);
        Voice& v = voices_.Voices[static_cast<size_t>(voice)];
        v.Velocity = StepVelocity(step);
        const char c = StepChar(lines[i][p], step);
        notes[i] = noteFor(c, harmony_.ChordTones);  // none for 'x'
        if (c == 'x' || (notes[i] != kNoNote && v.Sounding)) voices_.VoiceNoteOff(voice);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (notes[i] == kNoNote) continue;
        const int voice = firstVoice + static_cast<int>(i);
        voices_.SetVoiceNote(voice, notes[i]);
        voices_.VoiceNoteOn(voice);
    }
}

void Patterns::accent(int voice, char c) {
    // The note stays the drum's own: an accent only changes the velocity.
    const int note = voice == 0 ? 42 : 38;
    switch (c) {
        case 'a':
            voices_.SetVoice(voice, 9, note, 1, 127);
            break;
        case 'b':
            voices_.SetVoice(voice, 9, note, 1, 96);
            break;
        case 'c':
            voices_.SetVoice(voice, 9, note, 1, 64);
            break;
        default:
            break;
    }
}

void Patterns::strike(int voice, char c) {
    // A drum is struck again without a note off; only 'x' ends it.
    if (c == '!') voices_.VoiceNoteOn(voice);
    if (c == 'x') voices_.VoiceNoteOff(voice);
}

void Patterns::chordAction(int voice, char c, int note) {
    if (c == 'x') {
        voices_.VoiceNoteOff(voice);
    } else if (note != kNoNote) {
        voices_.SetVoiceNote(voice, note);
        voices_.VoiceNoteOn(voice);
    }
}

}  // namespace orvane
