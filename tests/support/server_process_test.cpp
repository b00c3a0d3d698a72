/*
 * Checks ServerProcess from outside its process. A parameterised test spawns the server_child
 * helper the way a test runner would, with its output and error on one pipe. For each way the
 * helper can end, it checks three things: the pipe reaches end of file, the server wrote nothing
 * to it, and the server's pid is gone. Two further tests check that stop() also ends what the
 * server started in its group, and that a program missing from PATH still gives a ServerProcess
 * whose running() turns false.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

// Passed to posix_spawn so the helper inherits this process's environment.
extern char** environ;

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Whether `pid` is a process that has not ended (a zombie has).
bool Alive(pid_t pid) {
    // The state letter follows the last ") ", found from the end because the command name in
    // parentheses may itself hold ") ". A missing or unreadable file counts as not alive.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.rfind(") ");
    return state != std::string::npos && line[state + 2] != 'Z';
}

// A process that starts a server, with its standard output and error on a
// pipe, as a test runner starts a test.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int input = -1;  // a line on it lets the child end

    explicit Child(const char* ending) {
        int out[2], in[2];
        // Both pipes are close-on-exec so that no other child keeps them; the dup2 actions give
        // the helper copies without that flag.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        if (pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Output and error share one pipe, so end of file comes only once every holder of its
        // write end, the server included, has closed it.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        char* argv[] = {const_cast<char*>(ORVANE_SERVER_CHILD), const_cast<char*>(ending), nullptr};
        if (posix_spawn(&pid, ORVANE_SERVER_CHILD, &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // This process drops its own copies of the helper's ends; a write end held here would keep
        // the output from ever ending.
        close(out[1]);
        close(in[0]);
        output = out[0];
        input = in[1];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) close(output);
        if (input >= 0) close(input);
    }

    // What it wrote until its output ended; false if it did not end within
    // `limit`.
    bool readToEnd(std::string& text, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd ready{output, POLLIN, 0};
            // Gives up when the time is spent or poll reports anything but one ready descriptor.
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1)
                return false;
            char buffer[256];
            const ssize_t n = read(output, buffer, sizeof buffer);
            // A read of 0 means every writer has closed the pipe: the output has ended.
            if (n <= 0) return true;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

class ServerEndsWithItsTest : public testing::TestWithParam<const char*> {};

// However the test ends, its output ends with it (the runner waits for
// that) and its server ends; the server never writes to it.
TEST_P(ServerEndsWithItsTest, AndLeavesTheTestsOutputAlone) {
    Child child(GetParam());
    ASSERT_GT(child.pid, 0);
    std::string text;
    std::size_t line = std::string::npos;
    // Reads until a whole "pid N" line has arrived, since a read may split it.
    while ((line = text.find("pid ")) == std::string::npos ||
           text.find('\n', line) == std::string::npos) {
        pollfd ready{child.output, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 10'000), 1) << text;
        char buffer[256];
        const ssize_t n = read(child.output, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // `line + 4` skips "pid ".
    const pid_t server = static_cast<pid_t>(std::stol(text.substr(line + 4)));
    ASSERT_GT(server, 0) << text;
    ASSERT_TRUE(Alive(server));
    // The helper blocks reading its input; this line lets it go on to the ending it was given.
    ASSERT_EQ(write(child.input, "end\n", 4), 4);

    // The "kill" helper would pause forever, and SIGKILL runs none of its exit handlers, so only
    // the parent-death signal can end the server.
    if (std::string(GetParam()) == "kill") kill(child.pid, SIGKILL);
    EXPECT_TRUE(child.readToEnd(text, 10s)) << "the server holds the test's output";
    EXPECT_EQ(text.find("server"), std::string::npos) << "the server wrote to the test's output";
    // Reaps the helper so that it cannot stay a zombie; the server's own state is then read from
    // /proc.
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (Alive(server) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Alive(server)) << "the server outlived its test";
    // Keeps a failed case from leaving the server's `sleep 600` behind.
    if (Alive(server)) kill(server, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Endings, ServerEndsWithItsTest,
                         testing::Values("kill", "abort", "sanitizer", "exit"),
                         [](const testing::TestParamInfo<const char*>& ending) {
                             return std::string(ending.param);
                         });

TEST(ServerProcessTest, StopEndsTheServerAndWhatItStarted) {
    std::string why;
    // The shell starts a sleep of its own in the server's group.
    auto server = ServerProcess::Spawn({{"sh", "-c", "sleep 600 & echo $!; wait"}, {}}, why);
    ASSERT_NE(server, nullptr) << why;
    pid_t grandchild = 0;
    for (int i = 0; i < 500 && grandchild == 0; ++i) {
        const std::string log = server->log();
        // Parses only a whole line, one that ends in a newline, so that a half-written number is
        // never read.
        if (!log.empty() && log.back() == '\n') grandchild = static_cast<pid_t>(std::stol(log));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(grandchild, 0);
    server->stop();
    EXPECT_FALSE(server->running());
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (Alive(grandchild) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Alive(grandchild));
}

TEST(ServerProcessTest, AProgramThatIsNotThereEndsAtOnce) {
    std::string why;
    // Spawn still returns a server: the failing exec happens in the forked child, which then exits
    // with 127, so running() soon turns false.
    auto server = ServerProcess::Spawn({{"orvane-no-such-program"}, {}}, why);
    ASSERT_NE(server, nullptr) << why;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (server->running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(server->running());
}

}  // namespace
}  // namespace orvane::test
