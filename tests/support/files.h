#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <string>

namespace orvane::test {

// The bytes of a file, or `ifUnreadable` when it cannot be read.
inline std::string ReadFile(const QString& path, const std::string& ifUnreadable = "<unreadable>") {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ifUnreadable;
    return f.readAll().toStdString();
}
inline std::string ReadFile(const std::string& path,
                            const std::string& ifUnreadable = "<unreadable>") {
    return ReadFile(QString::fromStdString(path), ifUnreadable);
}
inline std::string ReadFile(const char* path, const std::string& ifUnreadable = "<unreadable>") {
    return ReadFile(QString::fromUtf8(path), ifUnreadable);
}

// Writes `bytes` to a file in place of what it held.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace orvane::test
