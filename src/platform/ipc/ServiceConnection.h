#pragma once
// The client side of a named service (one connection of its own to the bus),
// in the manner of a remote-object connection:
//
//   auto connection = std::make_unique<ServiceConnection>(options);
//   connection->setExportedObject("/corvane/pelwick/app", callbacks);
//   connection->setInterruptionHandler(...);
//   connection->setInvalidationHandler(...);
//   connection->resume();
//   connection->send(call, onReply, onError);              // returns at once
//   connection->sendSynchronously(call, onReply, onError); // returns after the handler ran
//
// Guarantees:
// - Each call gets exactly one outcome: its reply, or one error (the service
//   cannot be found or is not the one expected, went away during the call,
//   timed out, answered with an error or with a malformed reply, or the
//   connection is closed). Asynchronous outcomes run on the connection's own
//   serial queue, never on the bus's loop thread; a synchronous call runs its
//   handler on the calling thread before it returns.
// - Every call has a finite time-out (Call::timeout): a service that is
//   alive but silent ends the call with TimedOut once it has passed. A
//   synchronous caller also gives up by itself shortly after that, should
//   the bus's own time-out not come.
// - Calls go to the current owner of the service's name, after checking that
//   the owner runs as the expected uid (root; in a sandbox also the uid of
//   this process). When the owner goes away, its pending calls fail, the
//   interruption handler runs, and later calls go to the next owner.
// - When the bus drops the connection (or invalidate() runs) every pending
//   call fails, the invalidation handler runs once, and later calls fail at
//   once without being sent.
// - The exported object accepts calls only from the trusted owner.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/ExportedInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform::ipc {

class ServiceConnection {
public:
    struct Options {
        std::string serviceName;    // "corvane.hxsystemadministration"
        std::string objectPath;     // "/corvane/hxsystemadministration"
        std::string interfaceName;  // "corvane.HXSAProtocol"
        std::string busAddress;     // empty: the system bus
        uid_t expectedOwnerUid = 0;
    };

    explicit ServiceConnection(Options options);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Before resume().
    void setExportedObject(std::string objectPath, std::shared_ptr<const ExportedInterface> interface);
    void setInterruptionHandler(std::function<void()> handler);
    void setInvalidationHandler(std::function<void()> handler);

    // Connects to the bus. A bus that cannot be reached invalidates the connection.
    void resume();
    void invalidate();
    bool isInvalidated() const;

    void send(Call call, ReplyHandler onReply, ErrorHandler onError);
    void sendSynchronously(Call call, ReplyHandler onReply, ErrorHandler onError);

    // The queue outcomes and exported-object calls run on.
    const QueuePtr& queue() const;
    // Calls still waiting for their outcome.
    std::size_t pendingCallCount() const;

    class State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace platform::ipc
