#pragma once
// corvane.platform.NetworkConfiguration: the only writer of the network
// configuration store (platform/netconfig/NetworkConfigurationDocument.h).
//
//   commitConfiguration:  (v document) -> (b): validates every value of the
//                         document and writes it, atomically, as the store;
//                         a document with a fault is refused with
//                         kInvalidValue and nothing is written.
//   applyConfiguration    () -> (b): makes the committed configuration the
//                         active one; kNothingCommitted when there is none.
//
// Callers: root and the setup user (the default rule). Calls are served one
// at a time.

#include "platform/log/Log.h"
#include "platform/services/platformd/PlatformInterface.h"

#include <mutex>

namespace platform::services::platformd {

class NetworkConfigurationInterface final : public PlatformInterface {
public:
    static constexpr const char* kInterfaceName = "corvane.platform.NetworkConfiguration";
    static constexpr const char* kInvalidValue = "corvane.platform.NetworkConfiguration.Error.InvalidValue";
    static constexpr const char* kWriteFailed = "corvane.platform.NetworkConfiguration.Error.WriteFailed";
    static constexpr const char* kNothingCommitted = "corvane.platform.NetworkConfiguration.Error.NothingCommitted";

    NetworkConfigurationInterface();

    std::shared_ptr<const platform::ipc::ExportedInterface> exported() const override { return interface_; }

private:
    void commit(const Value& document, const platform::ipc::Reply<bool>& reply);
    void apply(const platform::ipc::Reply<bool>& reply);

    platform::log::Logger log_{"corvane.platform", "network"};
    std::shared_ptr<platform::ipc::ExportedInterface> interface_;
    std::mutex mutex_;
};

}  // namespace platform::services::platformd
