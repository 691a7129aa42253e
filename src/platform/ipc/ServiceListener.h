#pragma once
// The serving side of a named service: owns the service's name on the bus,
// offers an ExportedInterface at the service's object path, and can call back
// objects that its clients export (callbacks into the application).
//
// Each incoming call is checked on the bus's loop thread (the caller's uid
// from the bus, then the arguments against the member's types and size
// limits); refused and malformed calls get an error reply and the service
// goes on. Accepted calls run on the listener's queue.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/CallContext.h"
#include "platform/ipc/ExportedInterface.h"

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

namespace platform::ipc {

namespace detail {
class CallEngine;
class ObjectExporter;
}  // namespace detail
class BusConnection;
}  // namespace platform::ipc

namespace sdbus {
class IProxy;
}

namespace platform::ipc {

class ServiceListener {
public:
    struct Options {
        std::string serviceName;   // "corvane.hxsystemadministration"
        std::string objectPath;    // "/corvane/hxsystemadministration"
        std::string busAddress;    // empty: the system bus
        // Where handlers run; a concurrent queue of the service's label when unset.
        QueuePtr queue;
    };
    // Decides on the loop thread, quickly, whether a caller may call at all.
    using Authorizer = std::function<bool(const CallContext& caller)>;

    // Connects, exports the interface and takes the name. Nothing when the bus
    // cannot be reached or another connection owns the name.
    static std::unique_ptr<ServiceListener> make(Options options, std::shared_ptr<const ExportedInterface> interface,
                                                 Authorizer authorizer, Error* error = nullptr);
    // The same, offering several interfaces at the one object path.
    static std::unique_ptr<ServiceListener> make(Options options,
                                                 std::vector<std::shared_ptr<const ExportedInterface>> interfaces,
                                                 Authorizer authorizer, Error* error = nullptr);
    ~ServiceListener();

    // Starts serving.
    void resume();
    // Stops serving; pending callbacks get an error.
    void stop();
    // Called on the listener's queue when the bus drops the connection.
    void setDisconnectedHandler(std::function<void()> handler);

    const std::string& uniqueName() const;

    // Calls a member of an object another connection exports. Exactly one of
    // the handlers runs, on the listener's queue (on the loop thread for a
    // call with answerOnLoop).
    void callPeer(const std::string& destination, const std::string& objectPath, const std::string& interfaceName,
                  Call call, ReplyHandler onReply, ErrorHandler onError);

    // Runs `task` on the bus's loop thread after everything already handed
    // to it (calls sent, answers given); at once when called there.
    void runOnLoop(std::function<void()> task);

    // Asks the bus which uid the connection `name` (unique or well-known)
    // runs as; `done` runs once on the listener's queue, with nothing when
    // the bus does not know the name or does not answer within 10 seconds.
    void uidOfConnection(const std::string& name, std::function<void(std::optional<uid_t>)> done);

private:
    ServiceListener() = default;

    Options options_;
    std::unique_ptr<BusConnection> bus_;
    std::unique_ptr<detail::ObjectExporter> exporter_;
    std::unique_ptr<detail::CallEngine> calls_;
    std::function<void()> disconnectedHandler_;
    std::unique_ptr<sdbus::IProxy> busDriver_;  // loop thread only
};

}  // namespace platform::ipc
