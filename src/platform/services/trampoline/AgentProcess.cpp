/*
 * Launches an agent as a child process, learns its bus name and ends it again. start() forks with
 * two pipes, waits for the ready line and returns an object that owns the child's pid and the
 * write end of the lifeline. hasEnded() and stop() collect the child through reapWithin and then
 * set pid_ to -1, so a number the kernel may reuse is not waited for or signalled later.
 */
#include "platform/services/trampoline/AgentProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::services::trampoline {

namespace {

Error processError(std::string text) {
    return Error("corvane.hxusertrampoline", 1, Value::dictionary({{kErrorLocalizedDescriptionKey, std::move(text)}}));
}

// Waits for `pid` to end for at most `bound`; true once reaped.
bool reapWithin(pid_t pid, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as ended; a result of
        // 0 (still running) keeps the loop going.
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        // Checked after waitpid, so a bound of zero still makes one attempt.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A bounded wait for a real process to end.
        ::usleep(2000);
    }
}

// The unique name from the agent's "ready <name>" line; nothing when the
// agent ended or did not say it in time.
std::optional<std::string> waitForReady(int fd, std::chrono::milliseconds bound) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + bound;
    // A pipe may deliver the line in pieces, so bytes gather until a newline. The deadline is
    // fixed beforehand: neither partial reads nor signals extend it.
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without limit.
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        char buffer[64];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;  // the agent ended before it was ready
        text.append(buffer, static_cast<std::size_t>(got));
        // Bounds what an agent that sends no newline can make us store.
        if (text.size() > 256)
            return std::nullopt;
    }
    const std::string prefix = "ready :";
    std::string line = text.substr(0, text.find('\n'));
    if (line.rfind(prefix, 0) != 0 || line.size() == prefix.size())
        return std::nullopt;
    // The prefix includes the colon that begins a unique name, so cutting one character short of
    // it keeps the colon: "ready :1.42" is cut at 6 and gives ":1.42".
    return line.substr(prefix.size() - 1);
}

}  // namespace

std::unique_ptr<AgentProcess> AgentProcess::start(const Options& options, std::uint32_t uid, Error* error) {
    std::vector<std::string> arguments = {options.program, "--uid", std::to_string(uid), "--trampoline",
                                          options.trampolineName};
    if (!options.root.empty()) {
        arguments.push_back("--root");
        arguments.push_back(options.root);
    }
    if (!options.busAddress.empty()) {
        arguments.push_back("--address");
        arguments.push_back(options.busAddress);
    }
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls until exec.
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which must not change from here until exec.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int lifeline[2], ready[2];
    // Close-on-exec keeps these ends out of other programs this process may start; a stray copy of
    // the write end would hold the lifeline open after the trampoline has gone.
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        if (error)
            *error = processError(std::string("pipe: ") + std::strerror(errno));
        return nullptr;
    }
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(lifeline[0]);
        ::close(lifeline[1]);
        if (error)
            *error = processError(std::string("pipe: ") + std::strerror(errno));
        return nullptr;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        // Move both ends above the fixed numbers first, so that placing them
        // cannot overwrite one with the other.
        int lifelineEnd = ::fcntl(lifeline[0], F_DUPFD, 10);
        int readyEnd = ::fcntl(ready[1], F_DUPFD, 10);
        // dup2 onto a different number clears close-on-exec, so 3 and 4 survive execve. Had a pipe
        // end already been 3, dup2(3, 3) would have left the flag set; copying to 10 or above
        // first rules that out.
        if (lifelineEnd < 0 || readyEnd < 0 || ::dup2(lifelineEnd, kLifelineFd) < 0 || ::dup2(readyEnd, kReadyFd) < 0)
            ::_exit(126);
        ::close_range(kReadyFd + 1, ~0U, 0);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(lifeline[0]);
    ::close(ready[1]);
    if (pid < 0) {
        ::close(lifeline[1]);
        ::close(ready[0]);
        if (error)
            *error = processError(std::string("fork: ") + std::strerror(errno));
        return nullptr;
    }
    // Owned before the wait, so each return below cleans up the child and the lifeline. The
    // constructor is private, which rules out make_unique.
    std::unique_ptr<AgentProcess> agent(new AgentProcess(pid, lifeline[1]));
    // The parent's write end is closed by now, so an agent that dies early, or a failed execve,
    // shows as end-of-file instead of using up the whole timeout.
    auto busName = waitForReady(ready[0], kStartTimeout);
    ::close(ready[0]);
    if (!busName) {
        if (error)
            *error = processError("the agent of uid " + std::to_string(uid) + " did not start");
        return nullptr;  // the destructor stops and reaps it
    }
    agent->busName_ = *busName;
    return agent;
}

bool AgentProcess::hasEnded(std::chrono::milliseconds grace) {
    if (pid_ <= 0)
        return true;
    if (!reapWithin(pid_, grace))
        return false;
    pid_ = -1;
    return true;
}

bool AgentProcess::hasExited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child in place, so reapWithin can still collect it.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
        return errno == ECHILD;
    // With WNOHANG a running child also gives success, but si_pid stays 0.
    return info.si_pid == pid;
}

AgentProcess::~AgentProcess() { stop(); }

void AgentProcess::stop() {
    if (lifeline_ >= 0) {
        ::close(lifeline_);
        lifeline_ = -1;
    }
    if (pid_ <= 0)
        return;
    // A zero bound only collects an agent that has already ended; one still running gets SIGTERM
    // at once. The waits below can block the caller for about 7 seconds in all.
    if (!reapWithin(pid_, std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGTERM);
        if (!reapWithin(pid_, std::chrono::seconds(2))) {
            ::kill(pid_, SIGKILL);
            reapWithin(pid_, std::chrono::seconds(5));
        }
    }
    pid_ = -1;
}

}  // namespace platform::services::trampoline
