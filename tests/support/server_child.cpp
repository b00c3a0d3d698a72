// A test in miniature for server_process_test.cpp: starts a server (a
// `sleep`, after a line on its output and one on its error), prints the server's process id and
// then ends as the argument says: "kill" waits to be killed, "abort" aborts, "sanitizer" ends as a
// sanitizer does after its report (no exit handlers run), "exit" returns
// with the server still running, as a fixture that leaked it would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/server_process.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string why;
    auto server = orvane::test::ServerProcess::Spawn(
        {{"sh", "-c", "echo server out; echo server error >&2; exec sleep 600"}, {}}, why);
    if (!server) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // Once the server has written both lines, wherever they went.
    for (int i = 0; i < 500 && server->log().find("server error") == std::string::npos; ++i)
        usleep(10'000);
    std::printf("pid %d\n", static_cast<int>(server->pid()));
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    if (std::strcmp(argv[1], "abort") == 0) std::abort();
    if (std::strcmp(argv[1], "sanitizer") == 0) _exit(66);
    if (std::strcmp(argv[1], "exit") == 0) {
        static orvane::test::ServerProcess* leaked = server.release();
        (void)leaked;
        return 0;
    }
    for (;;) pause();
}
