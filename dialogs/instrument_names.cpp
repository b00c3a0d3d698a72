/*
 * Reads the melody instrument names from a text file, one per line, and pads any shortfall with
 * numbered names. A separate function turns a missing or short file into a message for the user.
 */
#include "dialogs/instrument_names.h"

#include <QFile>
#include <QTextStream>

#include "platform/translate.h"

namespace orvane {

InstrumentNames ReadInstrumentNames(const std::string& path) {
    InstrumentNames read;
    read.names.reserve(kProgramCount);
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        read.fileRead = true;
        QTextStream in(&file);
        // Stops at kProgramCount names or at the end of the file: a 200-line file gives 128 names,
        // a 100-line file gives 100.
        while (read.namesRead < kProgramCount && !in.atEnd()) {
            read.names.push_back(in.readLine().toStdString());
            ++read.namesRead;
        }
    }
    // If the file could not be opened, namesRead is 0 and all 128 names are numbered, counting
    // from 0.
    for (int n = read.namesRead; n < kProgramCount; ++n) {
        read.names.push_back(TrQ("InstrumentNames", "Program %1").arg(n).toStdString());
    }
    return read;
}

std::string InstrumentNamesProblem(const InstrumentNames& read, const std::string& path) {
    if (!read.fileRead) {
        return TrQ("InstrumentNames",
                   "楽器名のファイルが見つかりません。\r\n"
                   "%1\r\n"
                   "楽器名の代わりにプログラム番号を表示します。")
            .arg(QString::fromStdString(path))
            .toStdString();
    }
    // Example: an open file with 100 lines gives a message naming 100 of 128.
    if (read.namesRead < kProgramCount) {
        return TrQ("InstrumentNames",
                   "楽器名のファイルに楽器名が %1 個しかありません (%2 個必要です)。\r\n%3\r\n"
                   "足りない楽器名の代わりにプログラム番号を表示します。")
            .arg(QString::number(read.namesRead), QString::number(kProgramCount),
                 QString::fromStdString(path))
            .toStdString();
    }
    // An empty string means there is no problem; frmOption checks for this before showing a
    // message.
    return {};
}

}  // namespace orvane
