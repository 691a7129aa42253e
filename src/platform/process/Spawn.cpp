/*
 * Turns a path, arguments and options into one posix_spawn() call. Two small classes own the
 * attribute and file-action objects, build them in their constructors and free them after the
 * call. checkCommand() is meant to run before spawn(), which does not repeat its tests, and
 * spawnError() turns a failure code into an Error.
 */
#include "platform/process/Spawn.h"

#include "platform/process/Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace platform::process::detail {
namespace {

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool newSession) {
        posix_spawnattr_init(&attr_);
        sigset_t all;
        sigfillset(&all);
        // Ignored signals and the signal mask pass to a new program, so both are reset; otherwise
        // a SIGPIPE blocked on the calling thread would stay blocked in the child.
        posix_spawnattr_setsigdefault(&attr_, &all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (newSession) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
};

class SpawnFileActions {
public:
    explicit SpawnFileActions(const SpawnOptions& options) {
        posix_spawn_file_actions_init(&actions_);
        // A given descriptor wins over inputFromNull; with neither, the child shares our standard
        // input.
        if (options.input)
            posix_spawn_file_actions_adddup2(&actions_, *options.input, STDIN_FILENO);
        else if (options.inputFromNull)
            posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (options.output) posix_spawn_file_actions_adddup2(&actions_, *options.output, STDOUT_FILENO);
        if (options.error) posix_spawn_file_actions_adddup2(&actions_, *options.error, STDERR_FILENO);
        // Actions run in the order added, so this must stay last: the descriptors duplicated above
        // have to be open until then. It closes 3 and up.
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// A C string ends at its first NUL, so text holding one would reach the program cut short.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

int checkCommand(const std::string& path, const std::vector<std::string>& arguments) {
    if (path.empty() || holdsNul(path)) return EINVAL;
    for (const std::string& argument : arguments) {
        if (holdsNul(argument)) return EINVAL;
    }
    return 0;
}

int spawn(const std::string& path, const std::vector<std::string>& arguments, const SpawnOptions& options,
          pid_t& child) {
    std::vector<char*> argv;
    // Two extra places, for the path as argv[0] and the closing null: two arguments make four
    // pointers.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnFileActions actions(options);
    SpawnAttributes attributes(options.newSession);
    // The error number is the return value, not errno, and 0 means success.
    return ::posix_spawn(&child, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
}

Error spawnError(const std::string& path, int code) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, "cannot start " + path + ": " + std::strerror(code));
    info.emplace("Path", path);
    return Error(Subprocess::kErrorDomain, code, Value(std::move(info)));
}

}  // namespace platform::process::detail
