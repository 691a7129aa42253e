/*
 * Checks the command and the file first, so common mistakes come back as errno values without a
 * child being made, then spawns it and hands its id to a detached thread that waits for it.
 */
#include "platform/process/ProcessLauncher.h"

#include "platform/process/Spawn.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace platform::process {
namespace {

// 0 when the path names an executable regular file, else the errno value.
int checkExecutable(const std::string& path) {
    // front() needs a non-empty path; launch() runs checkCommand() first, which refuses an empty
    // one.
    if (path.front() != '/') return EINVAL;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    if (::access(path.c_str(), X_OK) != 0) return errno;
    return 0;
}

// The thread drops the exit status, so the caller learns the child's id but not how it ended.
void reapWhenItEnds(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

std::optional<pid_t> ProcessLauncher::launch(const std::string& path, const std::vector<std::string>& arguments,
                                             Error* error) {
    auto fail = [&](int code) -> std::optional<pid_t> {
        if (error) *error = detail::spawnError(path, code);
        return std::nullopt;
    };
    if (int code = detail::checkCommand(path, arguments)) return fail(code);
    if (int code = checkExecutable(path)) return fail(code);

    pid_t child = -1;
    detail::SpawnOptions options;
    options.inputFromNull = true;
    options.newSession = true;
    // Reaping starts only after a successful spawn, when child holds a real id.
    if (int code = detail::spawn(path, arguments, options, child)) return fail(code);
    reapWhenItEnds(child);
    return child;
}

}  // namespace platform::process
