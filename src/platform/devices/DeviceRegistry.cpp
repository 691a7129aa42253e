/*
 * Keeps tables of device services, of found service objects and of open connections, and gives
 * callers numeric handles for the last two. A caller looks a service up by path or class name,
 * passes the object handle to open(), makes calls with the connection handle, and gives the two
 * back through close() and release(). One mutex guards the tables and the handle counter. Presence
 * checks, opening and client calls run after it is let go, on shared pointers copied out under it,
 * so a slow one does not block the registry.
 */
#include "platform/devices/DeviceRegistry.h"

#include "platform/devices/DeviceResult.h"

#include <algorithm>
#include <cstring>

namespace platform::devices {

std::string resourcesEntryPath(const std::string& name) {
    return "Service:/Resources/" + name;
}

DeviceRegistry& DeviceRegistry::shared() {
    static DeviceRegistry registry;
    return registry;
}

void DeviceRegistry::addService(std::shared_ptr<DeviceService> service) {
    // Null is dropped here because the lookups dereference each stored service without a check.
    if (!service) return;
    std::lock_guard lock(mutex_);
    services_.push_back(std::move(service));
}

bool DeviceRegistry::hasService(std::string_view className) const {
    std::lock_guard lock(mutex_);
    return std::any_of(services_.begin(), services_.end(),
                       [&](const auto& s) { return s->className() == className; });
}

void DeviceRegistry::removeAll() {
    // The handle counter is left alone, so a handle from before the reset does not come to name
    // something added soon after it.
    std::lock_guard lock(mutex_);
    services_.clear();
    objects_.clear();
    connections_.clear();
}

// The first present match in the order of adding wins; a matching service that is not present is
// passed over for a later one. The matcher is a plain function pointer, so it cannot capture, and
// the key travels beside it.
std::shared_ptr<DeviceService> DeviceRegistry::find(bool (*matches)(const DeviceService&, std::string_view),
                                                    std::string_view key) const {
    std::vector<std::shared_ptr<DeviceService>> candidates;
    {
        std::lock_guard lock(mutex_);
        candidates = services_;
    }
    // Presence may read files, so it is asked outside the lock.
    for (const auto& service : candidates) {
        if (matches(*service, key) && service->isPresent()) return service;
    }
    return nullptr;
}

std::uint32_t DeviceRegistry::remember(std::shared_ptr<DeviceService> service) {
    // Handle 0 means that nothing was found. Finding the same service twice gives two handles, and
    // each needs its own release().
    if (!service) return 0;
    std::lock_guard lock(mutex_);
    const std::uint32_t handle = nextHandle_++;
    objects_[handle] = std::move(service);
    return handle;
}

std::uint32_t DeviceRegistry::entryFromPath(std::string_view path) {
    return remember(find([](const DeviceService& s, std::string_view p) { return s.registryPath() == p; }, path));
}

std::uint32_t DeviceRegistry::matchingService(std::string_view className) {
    return remember(find([](const DeviceService& s, std::string_view c) { return s.className() == c; }, className));
}

void DeviceRegistry::release(std::uint32_t object) {
    std::lock_guard lock(mutex_);
    // An unknown handle is ignored. Connections opened through the object live in their own table
    // and stay open.
    objects_.erase(object);
}

std::uint32_t DeviceRegistry::open(std::uint32_t object, std::uint32_t type, std::uint32_t* connection) {
    if (!connection) return kBadArgument;
    *connection = 0;
    std::shared_ptr<DeviceService> service;
    {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(object);
        if (it == objects_.end()) return kBadArgument;
        // This copy keeps the service alive through the open, even if another thread releases the
        // handle meanwhile.
        service = it->second;
    }
    std::unique_ptr<UserClient> client;
    const std::uint32_t result = service->openUserClient(type, client);
    if (result != kSuccess) return result;
    // Success without a client becomes an error, so that no null client enters the table; the
    // calls below dereference what they find there.
    if (!client) return kError;
    std::lock_guard lock(mutex_);
    // Objects and connections draw from the same counter, so an object handle passed where a
    // connection is wanted is not found, short of the counter wrapping round.
    const std::uint32_t handle = nextHandle_++;
    connections_[handle] = std::move(client);
    *connection = handle;
    return kSuccess;
}

std::uint32_t DeviceRegistry::close(std::uint32_t connection) {
    std::lock_guard lock(mutex_);
    // erase() returns how many entries it removed, so closing a handle a second time gives
    // kNotOpen.
    return connections_.erase(connection) ? kSuccess : kNotOpen;
}

std::uint32_t UserClient::setNotificationPort(std::uint32_t, std::uint32_t, std::uint64_t) {
    return kUnsupported;
}

bool DeviceService::entryHasProperty(std::string_view, std::string_view) const {
    return false;
}

std::uint32_t DeviceRegistry::setNotificationPort(std::uint32_t connection, std::uint32_t type, std::uint32_t port,
                                                  std::uint64_t reference) {
    std::shared_ptr<UserClient> client;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(connection);
        if (it == connections_.end()) return kNotOpen;
        // The shared copy lets a concurrent close() drop the table's entry while this call
        // finishes on the client.
        client = it->second;
    }
    return client->setNotificationPort(type, port, reference);
}

bool DeviceRegistry::entryHasProperty(std::string_view path, std::string_view name) const {
    std::vector<std::shared_ptr<DeviceService>> candidates;
    {
        std::lock_guard lock(mutex_);
        candidates = services_;
    }
    // Each present service is asked about the path, not just the one whose own registry path it
    // is.
    return std::any_of(candidates.begin(), candidates.end(), [&](const auto& service) {
        return service->isPresent() && service->entryHasProperty(path, name);
    });
}

std::size_t DeviceRegistry::openConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

std::uint32_t DeviceRegistry::callMethod(std::uint32_t connection, std::uint32_t selector,
                                         const std::uint64_t* scalarsIn, std::uint32_t scalarInCount,
                                         const void* structIn, std::size_t structInSize,
                                         std::uint64_t* scalarsOut, std::uint32_t* scalarOutCount,
                                         void* structOut, std::size_t* structOutSize) {
    // A null input pointer is accepted as long as its count or size is zero.
    if ((scalarInCount && !scalarsIn) || (structInSize && !structIn)) return kBadArgument;
    std::shared_ptr<UserClient> client;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(connection);
        if (it == connections_.end()) return kNotOpen;
        client = it->second;
    }
    MethodInput input;
    input.scalars = {scalarsIn, scalarInCount};
    input.structure = {static_cast<const std::uint8_t*>(structIn), structInSize};
    // The counts work both ways: room available on entry, result size on return. Without both a
    // buffer and its count the capacity is 0, which also keeps the copies below away from a null
    // buffer.
    input.scalarCapacity = (scalarsOut && scalarOutCount) ? *scalarOutCount : 0;
    input.structureCapacity = (structOut && structOutSize) ? *structOutSize : 0;

    MethodOutput output;
    const std::uint32_t result = client->externalMethod(selector, input, output);
    if (result != kSuccess) {
        // A failed call reports zero results and leaves the output buffers untouched.
        if (scalarOutCount) *scalarOutCount = 0;
        if (structOutSize) *structOutSize = 0;
        return result;
    }
    if (scalarOutCount) {
        // The count returned is what was copied: three results with room for two give 2.
        const auto n = std::min<std::size_t>(output.scalars.size(), input.scalarCapacity);
        if (n) std::memcpy(scalarsOut, output.scalars.data(), n * sizeof(std::uint64_t));
        *scalarOutCount = static_cast<std::uint32_t>(n);
    }
    if (structOutSize) {
        // Here the full size is returned even when less was copied: 100 bytes with room for 64
        // copy 64 and report 100. A caller sees the cut by comparing the two, and must not read
        // past its own capacity.
        const auto n = std::min(output.structure.size(), input.structureCapacity);
        if (n) std::memcpy(structOut, output.structure.data(), n);
        *structOutSize = output.structure.size();
    }
    return kSuccess;
}

}  // namespace platform::devices
