#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// How to start a server that a test stands beside it (a sound server, a
// bus): the program and its arguments (the program is looked up in PATH),
// and what its environment changes from this process's: "NAME=value" sets
// a variable, "NAME" alone removes it.
struct ServerCommand {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // A descriptor that takes the server's standard output instead of its
    // log (a pipe it prints its address to); -1 for the log.
    int output = -1;
};

// A server that never outlives the process that started it, however that
// ends: it runs in a process group of its own, which stop() and the
// destructor end, and so does the process's exit for a server still
// running then; a crash, a sanitizer's abort, a timeout's kill or a
// `kill -9` end it through its parent-death signal. It never inherits this
// process's output or other descriptors (a test runner waits for the end
// of a test's output): what it writes goes to a log file, which is printed
// when the server goes while its test has failed.
class ServerProcess {
  public:
    // The started server; nullptr, with `why` said, when it cannot be.
    static std::unique_ptr<ServerProcess> Spawn(const ServerCommand& command, std::string& why);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once the server has ended, which it is then reaped.
    bool running();
    // Sends `signal` to the server's process group, then SIGKILL if it is
    // still there after `grace`; returns once it has ended.
    void stop(int signal = SIGTERM, std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Sends `signal` to the server's process group.
    void signal(int signal);
    // What the server has written so far.
    std::string log() const;
    const std::string& logPath() const { return logPath_; }

    // Sets how the process tells that the test running now has failed (the
    // tests' main does); a server's log is printed when it goes then.
    static void PrintLogsWhen(bool (*testFailed)());

  private:
    ServerProcess() = default;
    void printLog() const;

    pid_t pid_ = -1;
    std::string name_;
    std::string logPath_;
};

}  // namespace orvane::test
