#pragma once
// The device registry of the machine: services register here, clients look
// them up by registry path or class name, open user clients on them and call
// their numbered methods with scalars and structures.
//
// Handles (registry objects and connections) are non-zero 32-bit numbers; 0
// means none. A structure reply larger than the caller's capacity is cut to
// that capacity and its full size reported, so the caller can tell; the
// registry never writes past a buffer the caller described. Thread-safe.

#include "platform/devices/DeviceService.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform::devices {

class DeviceRegistry {
public:
    // The machine's registry.
    static DeviceRegistry& shared();

    DeviceRegistry() = default;
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    void addService(std::shared_ptr<DeviceService> service);
    // Whether a service of this class is registered (present or not).
    bool hasService(std::string_view className) const;
    // Forgets every service, object and connection (tests).
    void removeAll();

    // Registry objects: 0 when nothing present matches. Release what you got.
    std::uint32_t entryFromPath(std::string_view path);
    std::uint32_t matchingService(std::string_view className);
    void release(std::uint32_t object);

    std::uint32_t open(std::uint32_t object, std::uint32_t type, std::uint32_t* connection);
    std::uint32_t close(std::uint32_t connection);

    std::uint32_t callMethod(std::uint32_t connection, std::uint32_t selector,
                             const std::uint64_t* scalarsIn, std::uint32_t scalarInCount,
                             const void* structIn, std::size_t structInSize,
                             std::uint64_t* scalarsOut, std::uint32_t* scalarOutCount,
                             void* structOut, std::size_t* structOutSize);

    std::uint32_t setNotificationPort(std::uint32_t connection, std::uint32_t type, std::uint32_t port,
                                      std::uint64_t reference);

    // Whether the registry entry at `path` carries the property `name`: asked
    // of every present service, as a service publishes the entries it owns.
    bool entryHasProperty(std::string_view path, std::string_view name) const;

    std::size_t openConnectionCount() const;

private:
    std::shared_ptr<DeviceService> find(bool (*matches)(const DeviceService&, std::string_view),
                                        std::string_view key) const;
    std::uint32_t remember(std::shared_ptr<DeviceService> service);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<DeviceService>> services_;
    std::map<std::uint32_t, std::shared_ptr<DeviceService>> objects_;
    std::map<std::uint32_t, std::shared_ptr<UserClient>> connections_;
    std::uint32_t nextHandle_ = 0x1000;
};

}  // namespace platform::devices
