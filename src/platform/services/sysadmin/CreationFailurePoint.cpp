/*
 * Ends the process at a chosen step of account creation, in a sandbox only, when the environment
 * variable holds exactly that step's name.
 */
#include "platform/services/sysadmin/CreationFailurePoint.h"

#include "platform/fs/Root.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <cstdlib>
#include <string>

namespace platform::services::sysadmin {

std::string_view CreationFailurePoint::name(Step step) {
    switch (step) {
        case Step::AfterHome: return "after-home";
        case Step::AfterRecord: return "after-record";
        case Step::BetweenUsers: return "between-users";
    }
    return "";
}

void CreationFailurePoint::reached(Step step) {
    if (!fs::isSandbox())
        return;
    const char* wanted = std::getenv(kVariable);
    if (!wanted || name(step) != wanted)
        return;
    log::Logger(kServiceName, "accounts")
        .write(log::Level::Error, "Stopping at the failure point " + std::string(name(step)));
    // Ends at once, without destructors or atexit handlers, so no cleanup in this process undoes
    // the steps already done.
    std::_Exit(kExitStatus);
}

}  // namespace platform::services::sysadmin
