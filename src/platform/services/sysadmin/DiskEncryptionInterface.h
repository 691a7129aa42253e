#pragma once
// "corvane.platform.DiskEncryption" of the stand-in daemon (see
// platform/storage/DiskEncryptionBusNames.h): the disk's unlock users and
// the disk password, kept in the disk-encryption service's root-only state,
// and that service's recovery keys, enabling and decline (DiskEncryptionState).
// Disk password checks, a removal's included, go through PasswordChecks.
// The daemon's privileged callers reach all of it. An administrator's own
// per-user run of setup (it runs as that user once the session has switched)
// may turn encryption on for its own account, proving its password, make a
// recovery key for its own account, and decline or ask whether encryption may
// turn itself on; anything about another account is refused.

#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/directory/UserRecord.h"
#include "platform/services/sysadmin/PasswordChecks.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::services::sysadmin {

class DiskEncryptionInterface {
public:
    using Privileged = std::function<bool(uid_t uid)>;

    DiskEncryptionInterface(PasswordChecks& checks, Privileged privileged);

    // The members an administrator's own run may call (each checks the account).
    static bool isOwnAccountMember(const std::string& member);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const { return interface_; }

    // Makes the account `accountUUID` an unlock user when `password` is the
    // disk password: a guess like any other, under the same back-off. The
    // answer comes once, on the checks' queue.
    void addUnlockUser(const std::string& accountUUID, Secret password, std::function<void(bool added)> done);

private:
    void registerStateOperations();
    // The caller's own administrator account, when it is `userName` (any
    // name for "whoever the caller is" when `userName` is null); nothing for a
    // privileged caller, who needs no account, or for a refusal (`refused`).
    std::optional<directory::UserRecord> ownAdministrator(uid_t uid, const std::string* userName, bool* refused) const;

    PasswordChecks& checks_;
    Privileged privileged_;
    platform::log::Logger log_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::sysadmin
