#include "dialogs/instrument_names.h"

#include <QFile>
#include <QTextStream>

namespace orvane {

InstrumentNames ReadInstrumentNames(const std::string& path) {
    InstrumentNames read;
    read.names.reserve(kProgramCount);
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        read.fileRead = true;
        QTextStream in(&file);
        while (read.namesRead < kProgramCount && !in.atEnd()) {
            read.names.push_back(in.readLine().toStdString());
            ++read.namesRead;
        }
    }
    for (int n = read.namesRead; n < kProgramCount; ++n) {
        read.names.push_back("Program " + std::to_string(n));
    }
    return read;
}

std::string InstrumentNamesProblem(const InstrumentNames& read, const std::string& path) {
    if (!read.fileRead) {
        return "楽器名のファイルが見つかりません。\r\n" + path +
               "\r\n楽器名の代わりにプログラム番号を表示します。";
    }
    if (read.namesRead < kProgramCount) {
        return "楽器名のファイルに楽器名が " + std::to_string(read.namesRead) +
               " 個しかありません (" + std::to_string(kProgramCount) + " 個必要です)。\r\n" + path +
               "\r\n足りない楽器名の代わりにプログラム番号を表示します。";
    }
    return {};
}

}  // namespace orvane
