#include "tests/support/server_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvane::test {
namespace {

bool (*g_testFailed)() = nullptr;

// The process groups of the servers still running, ended at exit.
struct LiveGroups {
    std::mutex lock;
    std::set<pid_t> groups;
};

LiveGroups& Live() {
    static auto* live = new LiveGroups;  // never destroyed: used at exit
    return *live;
}

void EndLiveGroups() {
    std::set<pid_t> groups;
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        groups.swap(Live().groups);
    }
    for (pid_t group : groups) ::kill(-group, SIGTERM);
    for (pid_t group : groups) {
        for (int i = 0; i < 100 && waitpid(group, nullptr, WNOHANG) == 0; ++i) usleep(10'000);
        ::kill(-group, SIGKILL);
        waitpid(group, nullptr, WNOHANG);
    }
}

// Runs each fork on one thread that lives as long as the process: the
// parent-death signal follows the thread that forked, not the process, so a
// server forked from a thread that ends would be signalled then.
class Forker {
  public:
    static Forker& Get() {
        static auto* forker = new Forker;  // never destroyed: its thread outlives main
        return *forker;
    }

    pid_t fork(const std::function<void()>& child) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return !job_; });
        job_ = &child;
        wake_.notify_all();
        wake_.wait(hold, [this] { return done_; });
        done_ = false;
        job_ = nullptr;
        wake_.notify_all();
        return pid_;
    }

  private:
    Forker() {
        std::thread([this] { run(); }).detach();
        std::atexit(EndLiveGroups);
    }

    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return job_ && !done_; });
            pid_ = ::fork();
            if (pid_ == 0) (*job_)();  // never returns
            done_ = true;
            wake_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    const std::function<void()>* job_ = nullptr;
    bool done_ = false;
    pid_t pid_ = -1;
};

// This process's environment with `changes` made.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) result.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&](const std::string& entry) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void ServerProcess::PrintLogsWhen(bool (*testFailed)()) {
    g_testFailed = testFailed;
}

std::unique_ptr<ServerProcess> ServerProcess::Spawn(const ServerCommand& command,
                                                    std::string& why) {
    if (command.arguments.empty()) {
        why = "no program to start";
        return nullptr;
    }
    std::unique_ptr<ServerProcess> server(new ServerProcess);
    server->name_ = command.arguments.front();
    char logPath[] = "/tmp/orvane-server-XXXXXX";
    const int log = mkostemp(logPath, O_CLOEXEC);
    if (log < 0) {
        why = "no log file for " + server->name_;
        return nullptr;
    }
    server->logPath_ = logPath;

    // Everything the child needs is made here: between fork and exec it
    // may only make system calls.
    std::vector<std::string> arguments = command.arguments;
    std::vector<std::string> environment = Environment(command.environment);
    const std::vector<char*> argv = Pointers(arguments);
    const std::vector<char*> envp = Pointers(environment);
    const pid_t parent = ::getpid();
    const int output = command.output >= 0 ? command.output : log;

    const std::function<void()> child = [&] {
        setpgid(0, 0);
        // SIGTERM lets a server shut down properly (jackd1 clears its entry
        // in the table of servers); the group's SIGKILL follows from stop().
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) _exit(127);  // the parent died before the line above
        dup2(output, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    };
    server->pid_ = Forker::Get().fork(child);
    ::close(log);
    if (server->pid_ < 0) {
        why = "cannot fork for " + server->name_;
        ::unlink(logPath);
        return nullptr;
    }
    setpgid(server->pid_, server->pid_);  // also here, so that stop() never misses the group
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        Live().groups.insert(server->pid_);
    }
    return server;
}

bool ServerProcess::running() {
    if (pid_ <= 0) return false;
    // Seen ended but not yet reaped, so that its number, which names its
    // group, is not given to another process before the group is ended.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0)
        return true;
    ::kill(-pid_, SIGKILL);  // whatever it started goes with it
    waitpid(pid_, nullptr, 0);
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        Live().groups.erase(pid_);
    }
    pid_ = -1;
    return false;
}

void ServerProcess::stop(int signal, std::chrono::milliseconds grace) {
    if (!running()) return;
    ::kill(-pid_, signal);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (running() && std::chrono::steady_clock::now() < until) usleep(5'000);
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    while (running()) usleep(1'000);
}

void ServerProcess::signal(int signal) {
    if (running()) ::kill(-pid_, signal);
}

std::string ServerProcess::log() const {
    std::ifstream file(logPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ServerProcess::printLog() const {
    const std::string text = log();
    std::fprintf(stderr, "--- what %s wrote ---\n%s%s--- end of %s ---\n", name_.c_str(),
                 text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n", name_.c_str());
}

ServerProcess::~ServerProcess() {
    stop();
    if (g_testFailed && g_testFailed()) printLog();
    ::unlink(logPath_.c_str());
}

}  // namespace orvane::test
