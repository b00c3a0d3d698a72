// Prints the program folder that a program at this place finds, and fails
// when one of the data files is not in it.
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "platform/program_folder.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%s\n", orvane::ProgramFolder().c_str());
    int missing = 0;
    for (const char* name : {"bg.bmp", "ovd001.dat", "d0.txt", "a4.txt", "b2.txt"}) {
        if (!QFileInfo::exists(QString::fromStdString(orvane::ProgramFile(name)))) {
            std::fprintf(stderr, "missing: %s\n", name);
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}
