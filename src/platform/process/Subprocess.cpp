#include "platform/process/Subprocess.h"

#include "platform/process/PipePump.h"
#include "platform/process/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::process {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A pipe whose ends are closed in the child at exec (the child gets only the
// copies made on its standard descriptors).
int makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read = UniqueFd(fds[0]);
    pipe.write = UniqueFd(fds[1]);
    return 0;
}

bool holdsNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

Error startError(const std::string& path, int code) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, "cannot start " + path + ": " + std::strerror(code));
    info.emplace("Path", path);
    return Error(Subprocess::kErrorDomain, code, Value(std::move(info)));
}

// The child's attributes: default handling for every signal (the parent may
// ignore SIGPIPE, which exec would keep) and an empty signal mask.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attr_, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
};

// The child's descriptors: the three pipe ends on 0, 1 and 2, nothing else.
class SpawnFileActions {
public:
    SpawnFileActions(int input, int output, int error) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, error, STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

void recordStatus(int status, SubprocessResult& result) {
    if (WIFSIGNALED(status)) {
        result.terminatedBySignal = true;
        result.exitStatus = WTERMSIG(status);
    } else {
        result.exitStatus = WEXITSTATUS(status);
    }
}

void reap(pid_t child, SubprocessResult& result) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return;
    }
    recordStatus(status, result);
}

}  // namespace

std::optional<SubprocessResult> Subprocess::run(const std::string& path, const std::vector<std::string>& arguments,
                                                const SubprocessOptions& options, Error* error) {
    auto fail = [&](int code) -> std::optional<SubprocessResult> {
        if (error) *error = startError(path, code);
        return std::nullopt;
    };
    // A NUL would silently cut a path or an argument short.
    if (path.empty() || holdsNul(path)) return fail(EINVAL);
    for (const std::string& argument : arguments) {
        if (holdsNul(argument)) return fail(EINVAL);
    }

    Pipe input, output, errors;
    if (int code = makePipe(input)) return fail(code);
    if (int code = makePipe(output)) return fail(code);
    if (int code = makePipe(errors)) return fail(code);
    // Our end of the input never blocks the loop that also reads the output.
    if (::fcntl(input.write.get(), F_SETFL, O_NONBLOCK) != 0) return fail(errno);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = -1;
    {
        SpawnFileActions actions(input.read.get(), output.write.get(), errors.write.get());
        SpawnAttributes attributes;
        if (int code = ::posix_spawn(&child, path.c_str(), actions.get(), attributes.get(), argv.data(), environ)) {
            return fail(code);
        }
    }
    // The child holds its copies; ours would keep the pipes from ending.
    input.read.reset();
    output.write.reset();
    errors.write.reset();

    SubprocessResult result;
    static const std::string kNoInput;
    PipePump pump(std::move(input.write), std::move(output.read), std::move(errors.read),
                  options.standardInput ? *options.standardInput : kNoInput, options.maxOutputBytes);
    pump.pump(result);
    reap(child, result);
    return result;
}

}  // namespace platform::process
