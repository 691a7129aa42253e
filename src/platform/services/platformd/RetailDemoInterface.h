#pragma once
// corvane.platform.RetailDemo: the retail-demonstration service's stand-in
// (RetailDemoStandIn) on the bus. Members and their types are in
// platform/retail/RetailDemoBusNames.h; only the platform services' trusted
// callers (root and the setup user) may call them. The code comes and the
// passwords go as secrets; none is ever logged.

#include "platform/services/platformd/PlatformInterface.h"
#include "platform/services/platformd/RetailDemoStandIn.h"

#include <memory>

namespace platform::services::platformd {

class RetailDemoInterface final : public PlatformInterface {
public:
    static constexpr std::size_t kLongestUserName = 255;

    RetailDemoInterface();
    explicit RetailDemoInterface(fs::TrustedFile::OwnerCheck fileOwner);

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }

private:
    RetailDemoStandIn standIn_;
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
};

}  // namespace platform::services::platformd
