#pragma once
// "corvane.platform.DiskEncryption" of the stand-in daemon (see
// platform/storage/DiskEncryptionBusNames.h): the disk's unlock users and
// the disk password, kept in the disk-encryption service's root-only state,
// and that service's recovery keys, enabling and decline (DiskEncryptionState).
// Disk password checks, a removal's included, go through PasswordChecks.
// The daemon lets only its privileged callers reach it.

#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/PasswordChecks.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::services::sysadmin {

class DiskEncryptionInterface {
public:
    explicit DiskEncryptionInterface(PasswordChecks& checks);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const { return interface_; }

    // Makes the account `accountUUID` an unlock user when `password` is the
    // disk password: a guess like any other, under the same back-off. The
    // answer comes once, on the checks' queue.
    void addUnlockUser(const std::string& accountUUID, Secret password, std::function<void(bool added)> done);

private:
    void registerStateOperations();

    PasswordChecks& checks_;
    platform::log::Logger log_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::sysadmin
