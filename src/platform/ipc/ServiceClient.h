#pragma once
// One interface of a service as a client calls it:
//
//   ServiceClient directory({kDirectoryServiceName, kDirectoryObjectPath, kDirectoryInterfaceName, "", 0});
//   directory.send(Call{...}, onReply, onError);      // asynchronous
//   auto reply = directory.ask(Call{...});            // waits, within the call's time-out
//
// The connection is made with the first call and kept. Making it (the bus's
// handshake and the watch on the service's name) is done on the client's
// own queue, so a first call from the main thread returns at once; calls
// made meanwhile follow it there, in order, and once the connection is up
// calls go straight to it. A connection the bus dropped answers every later
// call at once with an error; the next call gets a fresh one, so a service
// that came back is reached again. Calls may come from any thread.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/ServiceConnection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::ipc {

class ServiceClient {
public:
    explicit ServiceClient(ServiceConnection::Options options);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    // Runs whenever the service stops knowing this client: its owner went
    // away (a new one took the name), or a fresh connection replaced a
    // dropped one. A client that introduces itself before its calls does it
    // again then. Set before the first call.
    void setForgottenHandler(std::function<void()> handler);

    // Exactly one handler runs, on the connection's queue, never on the
    // caller's thread.
    void send(Call call, ReplyHandler onReply, ErrorHandler onError);
    // The reply's values when the call was answered with as many values as
    // it expects; nothing when it could not be made, was refused or was not
    // answered within its time-out. Waits on this thread: never the main one.
    std::optional<Arguments> ask(Call call);

private:
    // What the calls waiting on the queue need: they keep it after the
    // client is gone, and are sent then all the same.
    struct State;
    std::shared_ptr<State> state_;
    // Where the connection is made and the calls that came before it wait.
    std::shared_ptr<DispatchQueue> queue_;
};

}  // namespace platform::ipc
