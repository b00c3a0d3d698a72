#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvane::test {

// A temporary folder of pattern files written by the test.
class PatternFolder {
  public:
    // Writes `lines`, each ended by `lineEnd`.
    void write(const std::string& name, const std::vector<std::string>& lines,
               const std::string& lineEnd = "\r\n") {
        std::string text;
        for (const auto& l : lines) text += l + lineEnd;
        writeRaw(name, text);
    }
    void writeRaw(const std::string& name, const std::string& bytes) {
        QFile f(dir_.filePath(QString::fromStdString(name)));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

  private:
    QTemporaryDir dir_;
};

// The same character at every step of the cycle.
inline std::string EveryStep(char c) {
    return std::string(32, c);
}

// The data folder of the source tree, handed to the tests by the build.
inline std::string SourceDataFolder() {
    const char* folder = std::getenv("ORVANE_SOURCE_DATA");
    return folder ? folder : "";
}

}  // namespace orvane::test
