#include "composer/user_styles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

Fault unreadable(const fs::path& file) {
    return faultAt(file, 0, TrQ("UserStyles", "ファイルを読めません"));
}

Fault notRegular(const fs::path& file) {
    return faultAt(file, 0, TrQ("UserStyles", "通常のファイルではありません"));
}

// Reads up to a byte more than kLongestStyleFile from `fd`, the open `file`.
Fault readOpenFile(int fd, const fs::path& file, std::string& text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return unreadable(file);
    if (!S_ISREG(st.st_mode)) return notRegular(file);
    std::array<char, 16 * 1024> buffer{};
    while (text.size() <= kLongestStyleFile) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(file);
        if (n == 0) break;
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    return std::nullopt;
}

// The text of `file`, or why it could not be read. As the song reader does,
// anything but a regular file is refused before it is opened (opening a
// named pipe waits for a writer, opening a device may act on it), and again
// once open, in case the name changed in between; O_NONBLOCK keeps that open
// of a named pipe from waiting all the same.
Fault readText(const fs::path& file, std::string& text) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return faultAt(file, 0, TrQ("UserStyles", "ファイルがありません"));
        return unreadable(file);
    }
    if (!S_ISREG(st.st_mode)) return notRegular(file);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return unreadable(file);
    Fault fault = readOpenFile(fd, file, text);
    ::close(fd);
    return fault;
}

// The lines of `text` without their line ends (CR LF or LF) and without a
// byte order mark, which some editors put at the start.
Fault splitLines(const fs::path& file, std::string_view text, std::vector<std::string>& lines) {
    if (text.size() > kLongestStyleFile) {
        return faultAt(file, 0,
                       TrQ("UserStyles", "ファイルが大きすぎます（%1 バイトまで）")
                           .arg(static_cast<qulonglong>(kLongestStyleFile)));
    }
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string line(text.substr(0, end));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        text.remove_prefix(std::min(end + 1, text.size()));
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

// `bytes` as text; every byte counts, a byte order mark and a sequence cut
// short at the end too, which Qt's decoding would otherwise leave out.
QString decoded(std::string_view bytes) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A line must be a whole cycle in its alphabet (`steps` long: a bar, or two
// in a section that may take two); a shorter one would fall silent at its
// end, a longer one be cut. Checked byte by byte, as PlayStep reads it; a character outside the
// alphabet is named by its place in characters, so that a stray full-width character is named where
// it stands.
Fault checkLine(const fs::path& file, int number, const std::string& line,
                std::string_view alphabet, size_t steps = static_cast<size_t>(kStepsPerCycle),
                int maxBars = 1) {
    const size_t bad = line.find_first_not_of(alphabet);
    if (bad != std::string::npos) {
        const QString rest = decoded(std::string_view(line).substr(bad));
        const QString c = rest.left(rest.front().isHighSurrogate() ? 2 : 1);
        return faultAt(file, number,
                       TrQ("UserStyles", "%1 文字目の「%2」は使えません（使える文字: %3）")
                           .arg(QString::number(decoded(line.substr(0, bad)).size() + 1), c,
                                spaced(alphabet)));
    }
    // Every byte is a character of the alphabet here.
    if (line.size() != steps && maxBars > 1) {
        return faultAt(file, number,
                       TrQ("UserStyles",
                           "%1 文字あります。この行は %2 文字（1 小節）か %3 文字（2 小節）で、"
                           "どの行も 1 行目と同じ長さです")
                           .arg(line.size())
                           .arg(kStepsPerCycle)
                           .arg(2 * kStepsPerCycle));
    }
    if (line.size() != steps) {
        return faultAt(file, number,
                       TrQ("UserStyles", "%1 文字あります。パターンの行は %2 文字です")
                           .arg(line.size())
                           .arg(kStepsPerCycle));
    }
    return std::nullopt;
}

// The steps of every line of a file whose first line is `first`: two bars
// where the file may take two and the first line has them, else one.
size_t fileSteps(const std::string& first, int maxBars) {
    const auto oneBar = static_cast<size_t>(kStepsPerCycle);
    return maxBars > 1 && first.size() == 2 * oneBar ? 2 * oneBar : oneBar;
}

// Takes the first N lines of a pattern file, each checked against its
// alphabet, and all as long as the first: one bar, or up to `maxBars`. What
// follows them is free text, as in the built-in files.
template <size_t N>
Fault takePatternLines(const fs::path& file, std::string_view text,
                       const std::array<std::string_view, N>& alphabets,
                       std::array<std::string, N>& out, int maxBars = 1) {
    std::vector<std::string> lines;
    if (Fault fault = splitLines(file, text, lines)) return fault;
    for (size_t i = 0; i < N; ++i) {
        const int number = static_cast<int>(i) + 1;
        if (i >= lines.size()) {
            return faultAt(
                file, number,
                TrQ("UserStyles", "行がありません。このファイルには %1 行のパターンが要ります")
                    .arg(N));
        }
        out[i] = trimmedEnd(lines[i]);
        const size_t steps = fileSteps(out[0], maxBars);
        if (Fault fault = checkLine(file, number, out[i], alphabets[i], steps, maxBars)) {
            return fault;
        }
    }
    return std::nullopt;
}

Fault takeName(const fs::path& file, std::string_view text, std::string& name) {
    std::vector<std::string> lines;
    if (Fault fault = splitLines(file, text, lines)) return fault;
    name = lines.empty() ? std::string() : trimmed(lines[0]);
    if (name.empty()) return faultAt(file, 1, TrQ("UserStyles", "名前がありません"));
    if (QString::fromStdString(name).size() > kLongestStyleName) {
        return faultAt(file, 1,
                       TrQ("UserStyles", "名前が長すぎます（%1 文字まで）").arg(kLongestStyleName));
    }
    return std::nullopt;
}

// A section file: the lines of d.txt, a.txt and b.txt in one file, then the
// bass in group B's characters.
Fault takeSection(const fs::path& file, std::string_view text, int maxBars, SectionLines& section) {
    const std::array<std::string_view, kSectionLineCount> alphabets{
        kDrumChars,   kDrumChars,   kDrumChars,   kDrumChars,   kAccentChars,
        kAccentChars, kGroupAChars, kGroupAChars, kGroupAChars, kGroupBChars,
        kGroupBChars, kGroupBChars, kGroupBChars};
    std::array<std::string, kSectionLineCount> lines;
    if (Fault fault = takePatternLines(file, text, alphabets, lines, maxBars)) return fault;
    auto next = lines.begin();
    for (auto& line : section.drums) line = *next++;
    for (auto& line : section.accents) line = *next++;
    for (auto& line : section.groupA) line = *next++;
    for (auto& line : section.groupB) line = *next++;
    section.bass = *next;
    section.steps = static_cast<int>(fileSteps(lines[0], maxBars));
    return std::nullopt;
}

bool isSection(StyleFile kind) {
    return kind == StyleFile::Intro || kind == StyleFile::Fill || kind == StyleFile::Ending;
}

Fault readStyle(const fs::path& folder, StyleLines& style) {
    for (const auto& [kind, name] : kStyleFiles) {
        const fs::path file = folder / name;
        // A style need not carry its sections.
        std::error_code ec;
        if (isSection(kind) && !fs::exists(fs::symlink_status(file, ec))) continue;
        std::string text;
        if (Fault fault = readText(file, text)) return fault;
        if (Fault fault = TakeStyleText(kind, file.string(), text, style)) return fault;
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

std::optional<StyleFault> TakeStyleText(StyleFile kind, const std::string& file,
                                        std::string_view text, StyleLines& style) {
    switch (kind) {
        case StyleFile::Name:
            return takeName(file, text, style.name);
        case StyleFile::Drums: {
            std::array<std::string, 6> drum;
            const std::array<std::string_view, 6> drumChars{kDrumChars, kDrumChars,   kDrumChars,
                                                            kDrumChars, kAccentChars, kAccentChars};
            if (Fault fault = takePatternLines(file, text, drumChars, drum)) return fault;
            std::copy_n(drum.begin(), 4, style.drums.begin());
            std::copy_n(drum.begin() + 4, 2, style.accents.begin());
            return std::nullopt;
        }
        case StyleFile::GroupA:
            return takePatternLines<3>(file, text, {kGroupAChars, kGroupAChars, kGroupAChars},
                                       style.groupA);
        case StyleFile::GroupB:
            return takePatternLines<3>(file, text, {kGroupBChars, kGroupBChars, kGroupBChars},
                                       style.groupB);
        case StyleFile::Intro:
        case StyleFile::Fill:
        case StyleFile::Ending: {
            const auto k =
                static_cast<size_t>(static_cast<int>(kind) - static_cast<int>(StyleFile::Intro));
            return takeSection(file, text, kSectionMaxBars[k], style.sections[k]);
        }
    }
    return std::nullopt;
}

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
