/*
 * Compares a uid with the three accepted identities at each call, after turning away the unknown
 * uid.
 */
#include "platform/services/platformd/PlatformCallers.h"

#include "platform/ipc/CallContext.h"
#include "platform/services/sysadmin/SetupSession.h"

#include <unistd.h>

namespace platform::services::platformd {

bool PlatformCallers::isTrusted(uid_t uid) {
    // This test comes first so that the unknown value cannot match one of the uids compared below.
    if (uid == platform::ipc::CallContext::kUnknownUid)
        return false;
    return uid == 0 || uid == ::geteuid() || uid == sysadmin::SetupSession::setupUID();
}

}  // namespace platform::services::platformd
