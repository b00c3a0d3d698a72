#include "composer/user_styles.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/translate.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Fault = std::optional<StyleFault>;

// What each line may hold, as PlayStep reads it; '-' is a step where nothing
// happens. Any other character would be skipped silently at its step.
constexpr std::string_view kDrumChars = "!x-";
constexpr std::string_view kAccentChars = "abc-";
constexpr std::string_view kGroupAChars = "012345abcdef9x-";
constexpr std::string_view kGroupBChars = "012abcx-";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";

StyleFault faultAt(const fs::path& file, int line, const QString& reason) {
    return {file.string(), line, reason.toStdString()};
}

// The lines of `file` without their line ends (CR LF or LF) and without a
// byte order mark, which some editors put at the start.
Fault readLines(const fs::path& file, std::vector<std::string>& lines) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return faultAt(file, 0, TrQ("UserStyles", "ファイルがありません"));
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(file, ec) || !in) {
        return faultAt(file, 0, TrQ("UserStyles", "ファイルを読めません"));
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (in.bad()) return faultAt(file, 0, TrQ("UserStyles", "ファイルを読めません"));
    if (!lines.empty() && lines[0].starts_with(kByteOrderMark)) {
        lines[0].erase(0, kByteOrderMark.size());
    }
    return std::nullopt;
}

std::string trimmedEnd(std::string text) {
    text.erase(text.find_last_not_of(kBlanks) + 1);
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    return first == text.npos ? std::string() : trimmedEnd(text.substr(first));
}

// The characters of `alphabet` as a person reads them: "! x -".
QString spaced(std::string_view alphabet) {
    QString text;
    for (char c : alphabet) text += (text.isEmpty() ? "" : " ") + QString(QChar(c));
    return text;
}

// A line must be a whole cycle in its alphabet (`steps` long: a bar, or two
// in a section that may take two); a shorter one would fall silent at its
// end, a longer one be cut. Counted in characters, not bytes, so that a
// stray full-width character is named where it stands.
Fault checkLine(const fs::path& file, int number, const std::string& line,
                std::string_view alphabet, qsizetype steps = kStepsPerCycle, int maxBars = 1) {
    const QString text = QString::fromStdString(line);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 128 && alphabet.find(static_cast<char>(c.unicode())) != alphabet.npos) {
            continue;
        }
        return faultAt(file, number,
                       TrQ("UserStyles", "%1 文字目の「%2」は使えません（使える文字: %3）")
                           .arg(QString::number(i + 1), QString(c), spaced(alphabet)));
    }
    if (text.size() != steps && maxBars > 1) {
        return faultAt(file, number,
                       TrQ("UserStyles",
                           "%1 文字あります。この行は %2 文字（1 小節）か %3 文字（2 小節）で、"
                           "どの行も 1 行目と同じ長さです")
                           .arg(text.size())
                           .arg(kStepsPerCycle)
                           .arg(2 * kStepsPerCycle));
    }
    if (text.size() != steps) {
        return faultAt(file, number,
                       TrQ("UserStyles", "%1 文字あります。パターンの行は %2 文字です")
                           .arg(text.size())
                           .arg(kStepsPerCycle));
    }
    return std::nullopt;
}

// The steps of every line of a file whose first line is `first`: two bars
// where the file may take two and the first line has them, else one.
qsizetype fileSteps(const std::string& first, int maxBars) {
    const qsizetype twoBars = 2 * kStepsPerCycle;
    return maxBars > 1 && QString::fromStdString(first).size() == twoBars ? twoBars
                                                                          : kStepsPerCycle;
}

// Reads the first N lines of a pattern file, each checked against its
// alphabet, and all as long as the first: one bar, or up to `maxBars`. What
// follows them is free text, as in the built-in files.
template <size_t N>
Fault readPatternFile(const fs::path& file, const std::array<std::string_view, N>& alphabets,
                      std::array<std::string, N>& out, int maxBars = 1) {
    std::vector<std::string> lines;
    if (Fault fault = readLines(file, lines)) return fault;
    for (size_t i = 0; i < N; ++i) {
        const int number = static_cast<int>(i) + 1;
        if (i >= lines.size()) {
            return faultAt(
                file, number,
                TrQ("UserStyles", "行がありません。このファイルには %1 行のパターンが要ります")
                    .arg(N));
        }
        out[i] = trimmedEnd(lines[i]);
        const qsizetype steps = fileSteps(out[0], maxBars);
        if (Fault fault = checkLine(file, number, out[i], alphabets[i], steps, maxBars)) {
            return fault;
        }
    }
    return std::nullopt;
}

Fault readName(const fs::path& file, std::string& name) {
    std::vector<std::string> lines;
    if (Fault fault = readLines(file, lines)) return fault;
    if (!lines.empty()) name = trimmed(lines[0]);
    if (name.empty()) return faultAt(file, 1, TrQ("UserStyles", "名前がありません"));
    return std::nullopt;
}

// A section file, when there is one: the lines of d.txt, a.txt and b.txt
// in one file, then the bass in group B's characters.
Fault readSection(const fs::path& file, int maxBars, SectionLines& section) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
    const std::array<std::string_view, kSectionLineCount> alphabets{
        kDrumChars,   kDrumChars,   kDrumChars,   kDrumChars,   kAccentChars,
        kAccentChars, kGroupAChars, kGroupAChars, kGroupAChars, kGroupBChars,
        kGroupBChars, kGroupBChars, kGroupBChars};
    std::array<std::string, kSectionLineCount> lines;
    if (Fault fault = readPatternFile(file, alphabets, lines, maxBars)) return fault;
    auto next = lines.begin();
    for (auto& line : section.drums) line = *next++;
    for (auto& line : section.accents) line = *next++;
    for (auto& line : section.groupA) line = *next++;
    for (auto& line : section.groupB) line = *next++;
    section.bass = *next;
    section.steps = static_cast<int>(fileSteps(lines[0], maxBars));
    return std::nullopt;
}

Fault readStyle(const fs::path& folder, StyleLines& style) {
    if (Fault fault = readName(folder / "name.txt", style.name)) return fault;
    std::array<std::string, 6> drum;
    const std::array<std::string_view, 6> drumChars{kDrumChars, kDrumChars,   kDrumChars,
                                                    kDrumChars, kAccentChars, kAccentChars};
    if (Fault fault = readPatternFile(folder / "d.txt", drumChars, drum)) return fault;
    std::copy_n(drum.begin(), 4, style.drums.begin());
    std::copy_n(drum.begin() + 4, 2, style.accents.begin());
    const std::array<std::string_view, 3> groupAChars{kGroupAChars, kGroupAChars, kGroupAChars};
    if (Fault fault = readPatternFile(folder / "a.txt", groupAChars, style.groupA)) return fault;
    const std::array<std::string_view, 3> groupBChars{kGroupBChars, kGroupBChars, kGroupBChars};
    if (Fault fault = readPatternFile(folder / "b.txt", groupBChars, style.groupB)) return fault;
    for (size_t k = 0; k < kSectionCount; ++k) {
        const fs::path file = folder / (std::string(kSectionFileNames[k]) + ".txt");
        if (Fault fault = readSection(file, kSectionMaxBars[k], style.sections[k])) return fault;
    }
    return std::nullopt;
}

// The style folders inside `folder`, in the order of their names.
std::vector<fs::path> styleFolders(const fs::path& folder, UserStyles& found) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->path().filename().string().starts_with('.') && it->is_directory(typeError)) {
            folders.push_back(it->path());
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        found.refused.push_back({folder.string(), 0, ec.message()});
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

std::string UserStylesFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/orvane/styles";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/orvane/styles";
}

std::string DescribeFault(const StyleFault& fault) {
    const QString file = QString::fromStdString(fault.file);
    const QString reason = QString::fromStdString(fault.reason);
    if (fault.line <= 0) return QString("%1: %2").arg(file, reason).toStdString();
    return TrQ("UserStyles", "%1 の %2 行目: %3")
        .arg(file, QString::number(fault.line), reason)
        .toStdString();
}

UserStyles ReadUserStyles(const std::string& folder) {
    UserStyles found;
    if (folder.empty()) return found;
    for (const fs::path& styleFolder : styleFolders(folder, found)) {
        StyleLines style;
        if (Fault fault = readStyle(styleFolder, style)) {
            found.refused.push_back(std::move(*fault));
        } else {
            found.styles.push_back(std::move(style));
        }
    }
    return found;
}

}  // namespace orvane
