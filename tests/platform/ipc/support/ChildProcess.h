#pragma once
// A child process for tests of the bus: a service, a client, or a tool such
// as busctl, optionally run as another user (the child drops its uid and gid
// before it executes the program, so it connects as that user). The child is
// killed when the thread that made it ends (also when the test crashes), so
// make it on a thread that outlives it.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ipc_testing {

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> arguments;  // arguments[0] is the program (searched in PATH)
        std::vector<std::pair<std::string, std::string>> environment;  // added to ours
        std::optional<uid_t> uid;  // drop to this uid (and its gid) first
        bool captureOutput = true;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads standard output until `text` appeared or `timeout` passed.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // Waits for the child to end; its exit status, or nothing after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill(int signal);
    // Stops the child (SIGSTOP) and waits, at most `timeout`, until every one
    // of its threads has stopped: after a true answer it runs no more code
    // until it is continued. kill() returns before the signal takes effect.
    bool stop(std::chrono::milliseconds timeout);
    const std::string& output();

    // Runs a program to its end (bounded) and answers its exit status and output.
    static std::pair<int, std::string> run(Options options, std::chrono::milliseconds timeout);

private:
    void readAvailable(int timeoutMs);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    std::string output_;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace ipc_testing
