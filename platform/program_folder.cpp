/*
 * Looks for the build-tree data folder and then the installed one beside the executable, and
 * returns the first that exists as its canonical path. When neither exists, it falls back to the
 * executable's own folder.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvane {

std::string ProgramFolder() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {exeDir + "/data", exeDir + "/../" ORVANE_DATA_DIR}) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).canonicalPath().toStdString();
    }
    return exeDir.toStdString();
}

std::string ProgramFile(const std::string& name) {
    return ProgramFolder() + "/" + name;
}

}  // namespace orvane
