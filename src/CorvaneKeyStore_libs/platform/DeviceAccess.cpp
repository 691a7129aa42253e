/*
 * Passes the library's device calls on to the one shared DeviceRegistry, returning its results
 * unchanged. Callers look up an entry or service, open it to get a connection, call methods on
 * that connection and close it. The look-ups do not install anything themselves, so
 * installDefaultServices() has to run before them if the default services are to be found.
 */
#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"

#include "platform/devices/DeviceRegistry.h"
#include "platform/services/keystore/KeyStoreService.h"

namespace zorm::device {
namespace {

platform::devices::DeviceRegistry& registry() {
    return platform::devices::DeviceRegistry::shared();
}

}  // namespace

void installDefaultServices() {
    using platform::keystore::KeyStoreService;
    // The check leaves an earlier registration in place and makes repeated calls harmless.
    if (!registry().hasService(KeyStoreService::kClassName))
        registry().addService(std::make_shared<KeyStoreService>());
    // The test service is the same class under another name, checked separately, so either one can
    // be replaced alone.
    if (!registry().hasService(KeyStoreService::kTestClassName))
        registry().addService(std::make_shared<KeyStoreService>(KeyStoreService::kTestClassName));
}

std::string registryPath(const std::string& className) {
    // The path is worked out from the class name without asking the registry, so getting one does
    // not show that the entry exists.
    return platform::devices::resourcesEntryPath(className);
}

std::uint32_t entryFromPath(const std::string& path) {
    return registry().entryFromPath(path);
}

std::uint32_t matchingService(const std::string& className) {
    return registry().matchingService(className);
}

// Takes an object handle from a look-up; a connection from open() goes to close() instead.
void release(std::uint32_t object) {
    registry().release(object);
}

std::uint32_t open(std::uint32_t object, std::uint32_t* connection) {
    return registry().open(object, 0, connection);
}

void close(std::uint32_t connection) {
    registry().close(connection);
}

std::uint32_t callMethod(std::uint32_t connection, std::uint32_t selector, const std::uint64_t* scalarsIn,
                         std::uint32_t scalarInCount, const void* structIn, std::size_t structInSize,
                         std::uint64_t* scalarsOut, std::uint32_t* scalarOutCount, void* structOut,
                         std::size_t* structOutSize) {
    return registry().callMethod(connection, selector, scalarsIn, scalarInCount, structIn, structInSize,
                                 scalarsOut, scalarOutCount, structOut, structOutSize);
}

std::uint32_t setNotificationPort(std::uint32_t connection, std::uint32_t type, std::uint32_t port,
                                  std::uint64_t reference) {
    return registry().setNotificationPort(connection, type, port, reference);
}

bool entryHasProperty(const std::string& path, const std::string& name) {
    return registry().entryHasProperty(path, name);
}

}  // namespace zorm::device
