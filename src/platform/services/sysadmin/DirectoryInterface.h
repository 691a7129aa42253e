#pragma once
// "corvane.platform.Directory" of the stand-in daemon (see
// platform/directory/DirectoryBusNames.h): the directory's password checks,
// made here because only root may read the verifiers. Every check goes
// through PasswordChecks (one back-off of wrong tries per user, whoever
// asks). Privileged callers may ask about any user; the daemon lets every
// other local user reach verifyPassword only, and only about its own
// account (a user checking its own password, as a login prompt does).

#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/PasswordChecks.h"

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform::services::sysadmin {

class DirectoryInterface {
public:
    using Privileged = std::function<bool(uid_t uid)>;

    DirectoryInterface(PasswordChecks& checks, Privileged privileged);

    // Whether `password` is the password of the user `shortName`, for a
    // caller of `callerUID`: answered once, at once or on the checks' queue; nothing
    // when the caller may not ask about that user.
    void verifyPassword(uid_t callerUID, std::optional<Secret> password, const Value& shortName,
                        std::function<void(std::optional<bool>)> answer);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const { return interface_; }

private:
    PasswordChecks& checks_;
    Privileged privileged_;
    platform::log::Logger log_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::sysadmin
