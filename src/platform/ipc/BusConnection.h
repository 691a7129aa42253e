#pragma once
// One connection to a message bus, with the thread that serves it.
//
// The connection's loop thread is the only thread that reads from the bus: it
// receives replies, signals and incoming calls, and runs the small handlers of
// the messaging layer that decode them and pass them on to a work queue. Code
// of the program never runs on it. Other threads may send; every operation
// that must wait for the bus itself (adding a match rule, asking who sent a
// message) runs on the loop thread through runOnLoop().
//
// Owners stop the loop (close()) before they destroy what the loop's handlers
// use, and never from the loop thread itself.

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ipc {

namespace detail {
class BusConnectionImpl;
}

class BusConnection {
public:
    // Connects to the bus at `address`; an empty address means the system bus
    // (DBUS_SYSTEM_BUS_ADDRESS when it is set, as in tests and sandbox runs).
    // Nothing when the bus cannot be reached, with `error` filled.
    static std::unique_ptr<BusConnection> open(const std::string& address, Error* error = nullptr);

    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // The connection's unique name on the bus (":1.42").
    const std::string& uniqueName() const;
    // False once the bus dropped the connection or close() ran.
    bool isOpen() const;

    // Starts the loop thread.
    void start();
    // Stops the loop thread and waits for it (unless called on it).
    void close();
    // Called once, on the loop thread, when the bus drops the connection.
    void setClosedHandler(std::function<void()> handler);
    // Runs `task` on the loop thread: at once when called on it, else as soon
    // as the loop is free (before start(), when the loop starts).
    void runOnLoop(std::function<void()> task);
    bool isLoopThread() const;
    // Makes the loop recompute what it waits for (after a send from another
    // thread added a time-out or queued outgoing data).
    void wake();

    detail::BusConnectionImpl& impl() { return *impl_; }

private:
    explicit BusConnection(std::unique_ptr<detail::BusConnectionImpl> impl);
    std::unique_ptr<detail::BusConnectionImpl> impl_;
};

}  // namespace platform::ipc
