/*
 * Opens connections to the key store and its test service on first use and keeps one handle for
 * each. Both getters go through cachedConnection, which installs the device services once and then
 * opens under a single mutex shared by the two handles. Opening tries the registry path first and
 * falls back to a service lookup by class name.
 */
#include "CorvaneKeyStore_libs/ZormConnection.h"

#include "CorvaneKeyStore_libs/ZormConnectionTesting.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr const char* kStoreClass = "CorvaneKeyStore";
constexpr const char* kTestClass = "CorvaneKeyStoreTest";
// What an open reports when neither the registry entry nor a service of the
// class was found.
constexpr std::uint32_t kNothingFound = 256;

struct Connections {
    // The "zorm-client-queue": one open at a time; holding it is running a
    // block synchronously on that serial queue.
    std::mutex openQueue;
    std::once_flag initialised;
    // Read after the open without the queue, hence atomic.
    std::atomic<std::uint32_t> client{0};
    std::atomic<std::uint32_t> test{0};
};

Connections& connections() {
    static Connections c;
    return c;
}

std::uint32_t cachedConnection(std::atomic<std::uint32_t>& handle, const char* className) {
    Connections& c = connections();
    // Has to come before the registry lookup and the open below, which both go through the device
    // layer.
    std::call_once(c.initialised, [] { zorm::device::installDefaultServices(); });
    {
        std::lock_guard queue(c.openQueue);
        // Tested under the lock, so threads arriving together open one connection and the later
        // ones reuse it. A failed open stores 0, which makes the next call try again.
        if (handle.load() == 0) {
            const std::string path = zorm::device::registryPath(className);
            handle.store(zorm_open_user_client(path.c_str(), className));
        }
    }
    return handle.load();
}

}  // namespace

namespace zorm {

// Forgets the handles without closing them, so the next getter call opens anew. The services stay
// installed because the once flag is not reset.
void resetConnectionsForTesting() {
    Connections& c = connections();
    std::lock_guard queue(c.openQueue);
    c.client.store(0);
    c.test.store(0);
}

}  // namespace zorm

extern "C" uint32_t zorm_get_client_connection(void) {
    return cachedConnection(connections().client, kStoreClass);
}

extern "C" uint32_t zorm_get_test_connection(void) {
    return cachedConnection(connections().test, kTestClass);
}

extern "C" uint32_t zorm_open_user_client(const char* path, const char* name) {
    const std::string pathText = path ? path : "";
    const std::string nameText = name ? name : "";
    std::uint32_t openResult = kNothingFound;
    std::uint32_t connection = 0;
    std::string logName = pathText;

    if (std::uint32_t entry = zorm::device::entryFromPath(pathText)) {
        openResult = zorm::device::open(entry, &connection);
        zorm::device::release(entry);
    }
    // Also reached when the registry entry existed but would not open. openResult then keeps that
    // entry's code unless a matching service is found and replaces it.
    if (connection == 0) {
        logName = nameText;
        if (std::uint32_t service = zorm::device::matchingService(nameText)) {
            openResult = zorm::device::open(service, &connection);
            zorm::device::release(service);
        }
    }
    // Codes are logged as signed decimals: 0xe00002bc appears as -536870212.
    if (connection == 0) {
        zorm::systemLogError("failed to open connection to " + logName + ": " +
                             std::to_string(static_cast<std::int32_t>(openResult)) + "\n");
        return 0;
    }
    // Method 0, called without arguments, must answer 0 before the connection is handed out.
    // Otherwise it is closed here, so the caller never has to release a half-opened one.
    const std::uint32_t opened =
        zorm::device::callMethod(connection, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    if (opened != 0) {
        zorm::device::close(connection);
        zorm::systemLogError("failed to open userclient via " + logName + ": " +
                             std::to_string(static_cast<std::int32_t>(opened)) + "\n");
        return 0;
    }
    return connection;
}
