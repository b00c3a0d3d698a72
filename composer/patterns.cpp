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

// A section's bass: group B's characters two octaves lower, so that '0' is
// the pattern bass's root.
int sectionBassNote(char c, const std::array<int, 3>& tones) {
    const int note = groupBNote(c, tones);
    return note == kNoNote ? kNoNote : note - 24;
}

// A section file holds a pattern's lines in one: four drum lines, two accent
// lines, group A's three, group B's three and the bass. Its length is that
// of its longest line in whole bars, at most `maxBars`.
SectionLines readSection(const std::filesystem::path& path, int maxBars) {
    const auto lines = readLines<kSectionLineCount>(path);
    SectionLines section;
    auto next = lines.begin();
    for (auto* part : {&section.drums[0], &section.drums[1], &section.drums[2], &section.drums[3],
                       &section.accents[0], &section.accents[1], &section.groupA[0],
                       &section.groupA[1], &section.groupA[2], &section.groupB[0],
                       &section.groupB[1], &section.groupB[2], &section.bass}) {
        *part = *next++;
    }
    size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    const auto bars = static_cast<int>((longest + kStepsPerCycle - 1) / kStepsPerCycle);
    section.steps = std::min(bars, maxBars) * kStepsPerCycle;
    return section;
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
        for (size_t k = 0; k < kSectionCount; ++k) {
            const auto file = std::string(kSectionFileNames[k]) + std::to_string(n) + ".txt";
            lines.sections[k] =
                readSection(std::filesystem::path(folder) / file, kSectionMaxBars[k]);
        }
        AddStyle(lines);
    }
}

void Patterns::AddStyle(const StyleLines& style) {
    for (size_t r = 0; r < DrumLines.size(); ++r) DrumLines[r].push_back(style.drums[r]);
    for (size_t r = 0; r < AccentLines.size(); ++r) AccentLines[r].push_back(style.accents[r]);
    for (size_t r = 0; r < GroupALines.size(); ++r) GroupALines[r].push_back(style.groupA[r]);
    for (size_t r = 0; r < GroupBLines.size(); ++r) GroupBLines[r].push_back(style.groupB[r]);
    names_.push_back(style.name);
    sections_.push_back(style.sections);
}

void Patterns::resizeTables(size_t count) {
    for (auto& row : DrumLines) row.resize(count);
    for (auto& row : AccentLines) row.resize(count);
    for (auto& row : GroupALines) row.resize(count);
    for (auto& row : GroupBLines) row.resize(count);
    sections_.resize(count);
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

void Patterns::playChordGroup(const LineTable<3>& lines, int firstVoice, NoteForChar noteFor,
                              int step, int patternIndex) {
    const auto p = static_cast<size_t>(patternIndex);
    playGroupLines({lines[0][p], lines[1][p], lines[2][p]}, firstVoice, noteFor, step);
}

// Every voice of the group gets the step's velocity before any of them sounds.
// The group's voices share a channel, where a note off ends its pitch whoever
// struck it: so every voice of the group ends its old note before any of them
// strikes, or one voice's old note (E in C) would end the same pitch that
// another voice has just struck for the new chord (E in Em).
void Patterns::playGroupLines(const std::array<std::string_view, 3>& lines, int firstVoice,
                              NoteForChar noteFor, int step) {
    std::array<int, 3> notes{};
    for (size_t i = 0; i < lines.size(); ++i) {
        const int voice = firstVoice + static_cast<int>(i);
        Voice& v = voices_.Voices[static_cast<size_t>(voice)];
        v.Velocity = StepVelocity(step);
        const char c = StepChar(lines[i], step);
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

const SectionLines* Patterns::section(Section section, int patternIndex) const {
    if (patternIndex < 0 || static_cast<size_t>(patternIndex) >= sections_.size()) return nullptr;
    return &sections_[static_cast<size_t>(patternIndex)][static_cast<size_t>(section)];
}

int Patterns::SectionSteps(Section which, int patternIndex) const {
    const SectionLines* lines = section(which, patternIndex);
    return lines ? lines->steps : 0;
}

// In the order of PlayStep: bass, drums (accents first), group A, group B,
// with the tones of the chord in force. The chord groups' beat accents
// repeat with every bar.
void Patterns::PlaySectionStep(Section which, int patternIndex, int position) {
    const SectionLines* lines = section(which, patternIndex);
    if (!lines) return;
    const char bass = StepChar(lines->bass, position);
    chordAction(kBassVoice, bass, sectionBassNote(bass, harmony_.ChordTones));
    accent(0, StepChar(lines->accents[0], position));
    accent(1, StepChar(lines->accents[1], position));
    for (size_t r = 0; r < lines->drums.size(); ++r) {
        strike(static_cast<int>(r), StepChar(lines->drums[r], position));
    }
    const auto& a = lines->groupA;
    const auto& b = lines->groupB;
    playGroupLines({a[0], a[1], a[2]}, kGroupAFirstVoice, groupANote, position);
    playGroupLines({b[0], b[1], b[2]}, kGroupBFirstVoice, groupBNote, position);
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
