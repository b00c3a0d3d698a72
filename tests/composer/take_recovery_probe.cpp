// A program recording a take: keeps `count` lines in a recovery file in
// `folder` under a comma as decimal separator, prints the file's path once
// they are on disk, then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "composer/take_recovery.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    orvane::Take take(",");
    take.Recording = true;
    orvane::TakeRecovery recovery(argv[1]);
    recovery.begin(0);
    for (int i = 0; i < std::atoi(argv[2]); ++i) {
        take.ElapsedSeconds = static_cast<float>(i) * 0.25f;
        take.AppendOn(9, 1, 42, 100);
    }
    recovery.keep(take, orvane::TakeRecovery::kWriteInterval);
    recovery.waitIdle();
    std::printf("%s\n", recovery.path().c_str());
    std::fflush(stdout);
    for (;;) pause();
}
