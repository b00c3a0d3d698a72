#include "song/song_file.h"

#include <QSaveFile>
#include <QString>

namespace orvane {

std::string WriteSongFile(const std::string& path, std::span<const std::string> lines) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    for (const std::string& line : lines) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n", 2);
    }
    // A write error is remembered by the file and makes the commit fail.
    if (!file.commit()) return file.errorString().toStdString();
    return {};
}

}  // namespace orvane
