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

#include <memory>

namespace platform::services::sysadmin {

class DiskEncryptionInterface {
public:
    explicit DiskEncryptionInterface(PasswordChecks& checks);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const { return interface_; }

private:
    void registerStateOperations();

    PasswordChecks& checks_;
    platform::log::Logger log_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::sysadmin
