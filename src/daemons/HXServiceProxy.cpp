/*
 * Sends a call over the connection in the chosen mode; with no connection, the error handler runs
 * inside send() and the reply handler never does.
 */
#include "daemons/HXServiceProxy.h"

#include "platform/ipc/IpcError.h"

void HXServiceProxy::send(platform::ipc::Call call, platform::ipc::ReplyHandler onReply) const {
    if (!connection_) {
        errorHandler_(platform::ipc::IpcError::make(platform::ipc::IpcError::Invalidated, "No connection"));
        return;
    }
    if (synchronous_)
        connection_->sendSynchronously(std::move(call), std::move(onReply), errorHandler_);
    else
        connection_->send(std::move(call), std::move(onReply), errorHandler_);
}
