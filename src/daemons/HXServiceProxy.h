#pragma once
// A view of a client's connection to a background service that sends
// operations with an error handler installed: asynchronously (returns at
// once) or synchronously (returns after the reply or the error handler has
// run). Without a connection every operation fails at once, as a closed
// connection would.

#include "platform/ipc/Call.h"
#include "platform/ipc/ServiceConnection.h"

#include <memory>

class HXServiceProxy {
public:
    HXServiceProxy(std::shared_ptr<platform::ipc::ServiceConnection> connection,
                   platform::ipc::ErrorHandler errorHandler, bool synchronous)
        : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)), synchronous_(synchronous) {}
    void send(platform::ipc::Call call, platform::ipc::ReplyHandler onReply) const;

private:
    std::shared_ptr<platform::ipc::ServiceConnection> connection_;
    platform::ipc::ErrorHandler errorHandler_;
    bool synchronous_;
};
