#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/composer/pattern_folder.h"
#include "tests/support/files.h"

namespace orvane::test {

// `steps` followed by rests up to a whole cycle.
inline std::string Cycle(const std::string& steps) {
    return steps + std::string(32 - steps.size(), '-');
}

// The lines of a file, each ended by LF.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// A valid style's files, each distinct: the bass drum (voice 2) struck at
// step 0, group A's first voice on the root at 60, group B's first on the
// root at 72, both ended at step 4.
inline std::map<std::string, std::string> ValidStyleFiles(const std::string& name) {
    const std::string rest = Cycle("");
    return {
        {"name.txt", name + "\n"},
        {"d.txt", Lines({rest, rest, Cycle("!---x"), rest, rest, rest})},
        {"a.txt", Lines({Cycle("0---x"), rest, rest})},
        {"b.txt", Lines({Cycle("a---x"), rest, rest})},
    };
}

// The example style that ships in doc/ for people to copy.
inline std::filesystem::path ExampleStyle() {
    return std::filesystem::path(SourceDataFolder()) / ".." / "doc" / "example-style";
}

// A temporary styles folder: one sub-folder per style.
class StylesFolder {
  public:
    // Writes a valid style named `styleName` into the sub-folder `folder`, with
    // the files of `changed` in place of its own; a file changed to nothing
    // is left out.
    void add(const std::string& folder, const std::string& styleName,
             const std::map<std::string, std::optional<std::string>>& changed = {}) {
        std::filesystem::create_directories(path(folder));
        auto files = ValidStyleFiles(styleName);
        for (const auto& [name, text] : changed) {
            if (text) {
                files[name] = *text;
            } else {
                files.erase(name);
            }
        }
        for (const auto& [name, text] : files) WriteFile(file(folder, name), text);
    }
    // Copies the example style into the sub-folder `folder`.
    void addExample(const std::string& folder) {
        std::filesystem::create_directories(std::filesystem::path(path(folder)).parent_path());
        std::filesystem::copy(ExampleStyle(), path(folder),
                              std::filesystem::copy_options::recursive);
    }
    std::string path() const { return dir_.path().toStdString(); }
    std::string path(const std::string& folder) const { return path() + "/" + folder; }
    std::string file(const std::string& folder, const std::string& file) const {
        return path(folder) + "/" + file;
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace orvane::test
