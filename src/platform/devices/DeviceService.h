#pragma once
// A service of the device registry: found by its registry path or by its class
// name, and opened as user clients.

#include "platform/devices/UserClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::devices {

class DeviceService {
public:
    virtual ~DeviceService() = default;
    virtual std::string className() const = 0;
    virtual std::string registryPath() const = 0;
    // A service that is not present is found neither by path nor by class.
    virtual bool isPresent() const = 0;
    // Opens a user client of `type` for the calling task; on success sets
    // `client` and answers 0.
    virtual std::uint32_t openUserClient(std::uint32_t type, std::unique_ptr<UserClient>& client) = 0;
    // Whether an entry this service publishes at `path` has the property
    // `name`; none by default.
    virtual bool entryHasProperty(std::string_view path, std::string_view name) const;
};

// The registry path of an entry under the resources node, where services that
// belong to no device live.
std::string resourcesEntryPath(const std::string& name);

}  // namespace platform::devices
