// Arbitrary bytes as a style of one's own: the texts of name.txt, d.txt, a.txt
// and b.txt, then of the optional intro.txt, fill.txt and ending.txt, one
// after the other, each ended by a form feed (the last runs to the end; the
// sections whose text the bytes do not reach are left out, as missing files
// are). They are checked in that order, as the reader checks a style's
// folder, up to the first fault. A refused style must say which file and
// which line; a style taken must hold only lines that PlayStep can play and a
// name that the panel can show.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "composer/user_styles.h"

namespace {

using namespace orvane;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

bool isCycle(const std::string& line, std::string_view alphabet) {
    return line.size() == static_cast<size_t>(kStepsPerCycle) &&
           line.find_first_not_of(alphabet) == std::string::npos;
}

void checkFault(const StyleFault& fault, const char* file) {
    require(fault.file == file, "a fault names the file it is in");
    require(!fault.reason.empty(), "a fault says what is wrong");
    // Only the pattern lines are checked, a section's 13 at most; 0 is the
    // whole file.
    require(fault.line >= 0 && fault.line <= kSectionLineCount, "a fault's line is a pattern line");
    require(DescribeFault(fault).find(fault.file) != std::string::npos, "described with its file");
}

void checkStyle(const StyleLines& style) {
    const QString name = QString::fromStdString(style.name);
    require(!name.isEmpty() && name.size() <= kLongestStyleName, "a name the panel can show");
    require(!name.startsWith(' ') && !name.endsWith(' ') && !name.startsWith('\t') &&
                !name.endsWith('\t'),
            "the name is trimmed");
    for (const std::string& line : style.drums) require(isCycle(line, "!x-"), "drum line");
    for (const std::string& line : style.accents) require(isCycle(line, "abc-"), "accent line");
    for (const std::string& line : style.groupA) {
        require(isCycle(line, "012345abcdef9x-"), "group A line");
    }
    for (const std::string& line : style.groupB) require(isCycle(line, "012abcx-"), "group B line");
    for (const SectionLines& section : style.sections) {
        require(section.steps == 0 || section.steps == kStepsPerCycle ||
                    section.steps == 2 * kStepsPerCycle,
                "a section lasts whole bars");
        if (section.steps == 0) continue;
        const auto steps = static_cast<size_t>(section.steps);
        for (const std::string& line : section.drums) require(line.size() == steps, "drum line");
        for (const std::string& line : section.groupA) require(line.size() == steps, "group A");
        require(section.bass.size() == steps, "bass line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    StyleLines style;
    bool reached = true;
    for (size_t k = 0; k < kStyleFiles.size(); ++k) {
        const auto [kind, file] = kStyleFiles[k];
        // A section whose text the bytes do not reach is a file left out.
        if (!reached && static_cast<int>(kind) >= static_cast<int>(StyleFile::Intro)) break;
        const size_t end = k + 1 < kStyleFiles.size() ? rest.find('\f') : std::string_view::npos;
        const std::string_view text = rest.substr(0, end);
        reached = end != std::string_view::npos;
        rest.remove_prefix(reached ? end + 1 : rest.size());
        if (const auto fault = TakeStyleText(kind, file, text, style)) {
            checkFault(*fault, file);
            return 0;
        }
    }
    checkStyle(style);
    return 0;
}
