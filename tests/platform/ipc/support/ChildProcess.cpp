/*
 * Starts a program with fork and exec, collects its standard output through a pipe, and turns the
 * way it ended into a status number. Output moves only while a method polls the pipe:
 * readAvailable appends to output_ and sets outputFd_ to -1 at end of file. Once waitpid has
 * collected the child, reaped_ is set and status_ holds the result; from then on no method signals
 * or waits for that pid, which the system may have given to another process.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ipc_testing {

ChildProcess::ChildProcess(Options options) {
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls until exec.
    std::vector<std::string> environmentStrings;
    // Inherited entries that an option overrides are left out, so no name appears twice. Comparing
    // with the "=" included keeps longer names: an option "PATH" drops "PATH=/bin" but not
    // "PATHS=1".
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& [key, value] : options.environment)
            replaced = replaced || entry.rfind(key + "=", 0) == 0;
        if (!replaced)
            environmentStrings.push_back(entry);
    }
    for (const auto& [key, value] : options.environment)
        environmentStrings.push_back(key + "=" + value);
    // These hold pointers into options.arguments and environmentStrings, so neither may change
    // before exec. Both lists must end with a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : options.arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environmentStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps both pipe ends out of the program; the copy dup2 makes on standard
    // output does not carry the flag and stays open.
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (options.captureOutput) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
        }
        if (options.uid) {
            // The uid goes last, because without root's rights the groups and the gid could no
            // longer be changed.
            gid_t gid = static_cast<gid_t>(*options.uid);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*options.uid) != 0)
                ::_exit(126);
        }
        // A test that crashes takes its children with it (set after the uid
        // change, which clears it).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (::getppid() != parent)
            ::_exit(125);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    outputFd_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

// Does at most one read of up to 4096 bytes, so callers loop. Timeouts and read errors leave the
// descriptor open for another try.
void ChildProcess::readAvailable(int timeoutMs) {
    if (outputFd_ < 0)
        return;
    pollfd fd{outputFd_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
    if (n > 0)
        output_.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0) {
        ::close(outputFd_);
        outputFd_ = -1;
    }
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Closed output ends the wait early, since no further text can arrive.
        if (left.count() <= 0 || outputFd_ < 0)
            return output_.find(text) != std::string::npos;
        readAvailable(static_cast<int>(left.count()));
    }
    return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (reaped_)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            // An exit code is kept as it is and a signal is added to 128: exit(3) gives 3, SIGKILL
            // (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // The last output may still sit in the pipe after the child ended, so it is read up to
            // end of file.
            while (outputFd_ >= 0)
                readAvailable(100);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        readAvailable(10);  // also drains output so the child never blocks on a full pipe
    }
}

void ChildProcess::kill(int signal) {
    if (!reaped_ && pid_ > 0)
        ::kill(pid_, signal);
}

bool ChildProcess::stop(std::chrono::milliseconds timeout) {
    if (reaped_ || pid_ <= 0)
        return false;
    ::kill(pid_, SIGSTOP);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        // WUNTRACED makes waitpid report a stop as well as an end.
        pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_ && WIFSTOPPED(status))
            return true;  // the whole group stopped
        // The child ended before it could stop. This call has reaped it, so the status is stored
        // for a later wait().
        if (r == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        readAvailable(10);  // also drains output so the child never blocks on a full pipe
    }
}

const std::string& ChildProcess::output() {
    readAvailable(0);
    return output_;
}

std::pair<int, std::string> ChildProcess::run(Options options, std::chrono::milliseconds timeout) {
    ChildProcess child(std::move(options));
    auto status = child.wait(timeout);
    // A program that outlives the timeout is killed and normally answers 137; -1 means that no
    // status came even then.
    if (!status) {
        child.kill(SIGKILL);
        status = child.wait(std::chrono::seconds(5));
    }
    return {status.value_or(-1), child.output()};
}

}  // namespace ipc_testing
