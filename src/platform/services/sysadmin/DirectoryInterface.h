#pragma once
// "corvane.platform.Directory" of the stand-in daemon (see
// platform/directory/DirectoryBusNames.h): the directory's password checks,
// made here because only root may read the verifiers. Every check goes
// through PasswordChecks (one back-off of wrong tries per user). The daemon
// lets only its privileged callers reach it.

#include "platform/ipc/ExportedInterface.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/PasswordChecks.h"

#include <memory>

namespace platform::services::sysadmin {

class DirectoryInterface {
public:
    explicit DirectoryInterface(PasswordChecks& checks);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const { return interface_; }

private:
    PasswordChecks& checks_;
    platform::log::Logger log_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::sysadmin
