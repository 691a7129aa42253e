#pragma once
// The library's way to the device-service interface: registry look-ups, user
// clients and their numbered methods. On this system the kernel key store is
// the in-process stand-in, put into the machine's registry on first use unless
// a service of its class was registered before (tests, a composition root).

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorm::device {

// Registers the stand-in key store and its test service when no service of
// their class exists.
void installDefaultServices();

std::string registryPath(const std::string& className);
std::uint32_t entryFromPath(const std::string& path);
std::uint32_t matchingService(const std::string& className);
void release(std::uint32_t object);
// Opens a user client of type 0 for the current task.
std::uint32_t open(std::uint32_t object, std::uint32_t* connection);
void close(std::uint32_t connection);

// The method call. Absent arguments are null pointers and zero counts; the
// counts and sizes of the outputs are capacities on entry and what was written
// on return (a structure size may exceed its capacity: the reply was cut).
std::uint32_t callMethod(std::uint32_t connection, std::uint32_t selector, const std::uint64_t* scalarsIn,
                         std::uint32_t scalarInCount, const void* structIn, std::size_t structInSize,
                         std::uint64_t* scalarsOut, std::uint32_t* scalarOutCount, void* structOut,
                         std::size_t* structOutSize);

// Sets the connection's notification port of `type`.
std::uint32_t setNotificationPort(std::uint32_t connection, std::uint32_t type, std::uint32_t port,
                                  std::uint64_t reference);

// Whether the registry entry at `path` has the property `name`.
bool entryHasProperty(const std::string& path, const std::string& name);

}  // namespace zorm::device
