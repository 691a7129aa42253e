#pragma once
// The wired-service helpers over a configuration set's services (as the
// network configuration store's document holds them). Services returned are
// the set's own: a change through them changes the session's copy.

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace network {

class NQUtils {
public:
    // The set's services whose interface, or any interface it is layered on,
    // has type `hardwareKey`, in order.
    static std::vector<platform::Value*> copyServicesInSet(platform::Array& services, std::string_view hardwareKey);
    // The first of those; nullptr when there is none.
    static platform::Value* serviceInSet(platform::Array& services, std::string_view hardwareKey);
    // The service's interface, or the first one below it, of type `type`; nullptr when none.
    static const platform::Value* interfaceInService(const platform::Value& service, std::string_view type);
    // The service's protocol of `type` ("IPv4", "DNS"), added empty when it
    // has none; nullptr when the service is no dictionary.
    static platform::Value* createOrGetProtocol(std::string_view type, platform::Value& service);
};

}  // namespace network
