/*
 * Decides which user's agent may be used, and by which callers. targetUID() takes the target from
 * the recorded setup session, falling back to the user directory, and mayBind() checks a request
 * against it. Nothing is cached here, so each answer follows the session as recorded at that
 * moment.
 */
#include "platform/services/trampoline/SessionTarget.h"

#include "platform/directory/UserDatabase.h"
#include "platform/fs/Root.h"
#include "platform/services/sysadmin/SetupSession.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <unistd.h>

namespace platform::services::trampoline {

namespace {

constexpr std::uint32_t kFirstLocalUID = 501;
constexpr std::uint32_t kUserSetupTypeMiniDrummet = 1;

std::optional<std::uint32_t> newestLocalUser() {
    auto users = directory::UserDatabase::users();
    if (!users)
        return std::nullopt;
    std::optional<std::uint32_t> newest;
    for (const directory::UserRecord& record : *users) {
        // The setup account is skipped even when its uid is the highest: with users 501, 502 and a
        // setup uid of 502, the result is 501.
        if (record.uid >= kFirstLocalUID && record.uid != sysadmin::SetupSession::setupUID() &&
            (!newest || record.uid > *newest))
            newest = record.uid;
    }
    return newest;
}

}  // namespace

std::optional<std::uint32_t> SessionTarget::targetUID() {
    sysadmin::SysadminState state;
    sysadmin::SetupSession::Types types = sysadmin::SetupSession::recordedTypes(state);
    if (!types.success)
        return std::nullopt;
    // Zero stands for no named target; a named one wins whatever the session type.
    if (types.targetUID != 0)
        return types.targetUID;
    if (types.primaryType == kUserSetupTypeMiniDrummet)
        return std::nullopt;  // a per-user run that names nobody
    return newestLocalUser();
}

std::uint32_t SessionTarget::setupUID() { return sysadmin::SetupSession::setupUID(); }

// `why` is written only on refusal and keeps its earlier text otherwise.
bool SessionTarget::mayBind(uid_t callerUID, std::uint32_t uid, std::string* why) {
    auto refuse = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    if (uid == 0)
        return refuse("root is never a target");
    auto target = targetUID();
    if (!target)
        return refuse("no setup session targets a user");
    if (*target != uid)
        return refuse("uid " + std::to_string(uid) + " is not the target of the setup session");
    // `uid` equals the session's target by now, so callerUID == uid admits just that user.
    bool callerAllowed = callerUID == 0 || callerUID == setupUID() || callerUID == uid ||
                         (fs::isSandbox() && callerUID == ::getuid());
    if (!callerAllowed)
        return refuse("a caller of uid " + std::to_string(callerUID) + " may not act for uid " + std::to_string(uid));
    return true;
}

}  // namespace platform::services::trampoline
