#pragma once
// One interface "corvane.platform.<Name>" of the platform-services process:
// its members (an ExportedInterface whose handlers do the work under the
// root) and who may call them.
//
// A new interface is one class deriving from this, in its own files, and one
// line in PlatformInterfaces.cpp. Its handlers run on the process's
// concurrent queue and validate every argument they take; the caller's uid
// has already been checked against mayCall on the bus's loop thread.

#include "platform/ipc/ExportedInterface.h"
#include "platform/services/platformd/PlatformCallers.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace platform::services::platformd {

class PlatformInterface {
public:
    virtual ~PlatformInterface() = default;

    // The interface as it is served; its name is "corvane.platform.<Name>".
    virtual std::shared_ptr<const platform::ipc::ExportedInterface> exported() const = 0;

    // Whether a caller of `uid` may call `member`. Root and the setup user
    // only, unless an interface says otherwise. Called on the loop thread:
    // answers at once.
    virtual bool mayCall(uid_t uid, const std::string& member) const {
        (void)member;
        return PlatformCallers::isTrusted(uid);
    }
};

}  // namespace platform::services::platformd
