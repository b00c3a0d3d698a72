/*
 * Finds SoundFont files in the given folders. Each entry is kept only if it has the right suffix
 * and is a regular file, and it is resolved to its canonical path so that several links to one
 * file yield one entry. The list is then sorted by name, and names shared by files next to each
 * other get their folder added; SoundFontName names a single path the same way.
 */
#include "sound/soundfont_list.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <set>

namespace orvane {
namespace {

namespace fs = std::filesystem;

bool isSoundFontName(const fs::path& file) {
    const QString suffix = QString::fromStdString(file.extension().string());
    return suffix.compare(".sf2", Qt::CaseInsensitive) == 0 ||
           suffix.compare(".sf3", Qt::CaseInsensitive) == 0;
}

// The regular file an entry of a folder leads to, or empty.
fs::path fileOf(const fs::directory_entry& entry) {
    std::error_code ec;
    // is_regular_file follows links, so a link that leads nowhere or an error returns empty and
    // the entry is skipped.
    if (!isSoundFontName(entry.path()) || !fs::is_regular_file(entry.path(), ec)) return {};
    fs::path file = fs::canonical(entry.path(), ec);
    return ec ? fs::path() : file;
}

bool byName(const InstalledSoundFont& a, const InstalledSoundFont& b) {
    const int order =
        QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive);
    // Ties fall back to the path, so files with the same name end up next to each other in a fixed
    // order.
    return order != 0 ? order < 0 : a.path < b.path;
}

void nameTheFoldersOfTwins(std::vector<InstalledSoundFont>& list) {
    std::vector<bool> twin(list.size(), false);
    for (size_t i = 1; i < list.size(); ++i) {
        // After sorting, equal names are neighbours, so this marks every file of a run: three "GM"
        // files all get their folders.
        if (list[i].name == list[i - 1].name) twin[i] = twin[i - 1] = true;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (twin[i]) list[i].name += " (" + fs::path(list[i].path).parent_path().string() + ")";
    }
}

}  // namespace

std::vector<std::string> SystemSoundFontFolders(const std::string& root) {
    return {root + "/usr/share/sounds/sf2", root + "/usr/share/sounds/sf3",
            root + "/usr/share/soundfonts"};
}

std::vector<InstalledSoundFont> ListSoundFonts(const std::vector<std::string>& folders) {
    std::set<fs::path> seen;
    std::vector<InstalledSoundFont> list;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The error_code form makes a missing folder give an empty loop instead of throwing.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path file = fileOf(entry);
            // `seen` holds canonical paths, so a second link to a file already listed is dropped.
            if (file.empty() || !seen.insert(file).second) continue;
            list.push_back({file.stem().string(), file.string()});
        }
    }
    std::sort(list.begin(), list.end(), byName);
    nameTheFoldersOfTwins(list);
    return list;
}

std::string SoundFontName(const std::string& path) {
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    // Where the path cannot be resolved, the stem of the path as given is used.
    return (ec ? fs::path(path) : file).stem().string();
}

}  // namespace orvane
