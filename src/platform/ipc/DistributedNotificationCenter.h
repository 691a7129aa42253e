#pragma once
// Notifications between processes, as signals on the bus: every bus client
// (dbus-monitor, busctl monitor) sees them.
//
//   Notification(s name)                  interface corvane.DistributedNotifications
//   StateNotification(s name, t state)    object path /corvane/DistributedNotifications
//
// A notification posted here also reaches this process's own observers, as
// the signal comes back from the bus. Observers run on the queue they give.
// The process-wide centre connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS
// in tests and sandbox runs) on first use; when the bus cannot be reached,
// posting does nothing and observers never hear anything.

#include "platform/dispatch/DispatchQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ipc {

class BusConnection;

class DistributedNotificationCenter {
public:
    static constexpr const char* kInterfaceName = "corvane.DistributedNotifications";
    static constexpr const char* kObjectPath = "/corvane/DistributedNotifications";

    using Token = std::uint64_t;
    using Observer = std::function<void(const std::string& name, std::uint64_t state)>;
    // Who posted a notification: the poster's user as the bus knows it
    // (nothing when the bus could not tell), and whether it was this centre.
    struct Sender {
        std::optional<std::uint32_t> uid;
        bool isSelf = false;
    };
    using SenderObserver = std::function<void(const std::string& name, std::uint64_t state, const Sender& sender)>;

    static DistributedNotificationCenter& defaultCenter();

    // A centre on its own connection to the bus at `busAddress` (empty: the system bus).
    explicit DistributedNotificationCenter(std::string busAddress);
    ~DistributedNotificationCenter();

    void postNotification(const std::string& name);
    void postStateNotification(const std::string& name, std::uint64_t state);

    // Observes notifications named `name` (empty: every name), plain and
    // with a state (state 0 for a plain one).
    Token addObserver(std::string name, QueuePtr queue, Observer observer);
    // The same, told who posted, for notifications that only one peer may send.
    Token addObserverWithSender(std::string name, QueuePtr queue, SenderObserver observer);
    void removeObserver(Token token);

    // Whether the centre is connected to a bus.
    bool isConnected();

    class Link;

private:
    Link* link();

    std::string busAddress_;
    std::mutex mutex_;
    std::unique_ptr<Link> link_;
    bool linkTried_ = false;
};

}  // namespace platform::ipc
