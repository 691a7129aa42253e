/*
 * Joins the interface objects to the bus host. start gives the host the exported members together
 * with a check, and the host passes that check the uid, interface and member of a call. The check
 * finds the interface by name and leaves the decision to its mayCall, so each interface can set
 * its own rule.
 */
#include "platform/services/platformd/PlatformServices.h"

#include <fmt/format.h>

namespace platform::services::platformd {

using platform::ipc::CallContext;

PlatformServices::PlatformServices(std::vector<std::unique_ptr<PlatformInterface>> interfaces)
    : interfaces_(std::move(interfaces)) {}

// The callback given to the host in start captures this, so the host is stopped before the members
// go away.
PlatformServices::~PlatformServices() { stop(); }

bool PlatformServices::start(const std::string& busAddress, Error* error) {
    std::vector<std::shared_ptr<const platform::ipc::ExportedInterface>> exported;
    for (const auto& interface : interfaces_)
        exported.push_back(interface->exported());
    return host_.start(
        {kServiceName, kObjectPath, busAddress, nullptr}, std::move(exported),
        [this](const CallContext& caller) {
            bool allowed = mayCall(caller.uid, caller.interfaceName, caller.member);
            if (!allowed)
                log_.write(platform::log::Level::Error, fmt::format("Refused {}.{} to uid {}", caller.interfaceName,
                                                                    caller.member, caller.uid));
            return allowed;
        },
        log_, error);
}

void PlatformServices::stop() { host_.stop(); }

void PlatformServices::setDisconnectedHandler(std::function<void()> handler) {
    host_.setDisconnectedHandler(std::move(handler));
}

bool PlatformServices::mayCall(uid_t uid, const std::string& interfaceName, const std::string& member) const {
    // Refused here for every interface, so an override of mayCall cannot let an unknown caller in.
    if (uid == CallContext::kUnknownUid)
        return false;
    // An interface name that is not in the list gives null, which counts as a refusal.
    const PlatformInterface* interface = interfaceNamed(interfaceName);
    return interface && interface->mayCall(uid, member);
}

const PlatformInterface* PlatformServices::interfaceNamed(const std::string& name) const {
    for (const auto& interface : interfaces_) {
        if (interface->exported()->name() == name)
            return interface.get();
    }
    return nullptr;
}

}  // namespace platform::services::platformd
