/*
 * Records machine-wide actions and, outside a sandbox, carries out shutdown and restart by running
 * systemctl and waiting for it to end. Other actions are only recorded.
 */
#include "platform/services/sysadmin/ActionRecorder.h"

#include "platform/actions/ActionLog.h"
#include "platform/fs/Root.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::services::sysadmin {
namespace {

// Runs "systemctl <verb>" and answers whether it succeeded.
bool systemctl(const char* verb) {
    const char* argv[] = {"systemctl", verb, nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child has been reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string ActionRecorder::path() { return actions::ActionLog::path().string(); }

bool ActionRecorder::perform(const std::string& action, const Dictionary& details) {
    // Recorded before the power action, since this process may not outlive it.
    bool recorded = record(action, details);
    if (fs::isSandbox())
        return recorded;
    if (action == "shutdown")
        return systemctl("poweroff");
    if (action == "restart")
        return systemctl("reboot");
    return recorded;
}

bool ActionRecorder::record(const std::string& action, const Dictionary& details) {
    // Serialises threads that share this recorder; another instance has its own mutex.
    std::lock_guard lock(mutex_);
    return actions::ActionLog::record(action, details);
}

}  // namespace platform::services::sysadmin
