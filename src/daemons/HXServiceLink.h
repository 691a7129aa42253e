#pragma once
// What the daemon's and the agent's clients share: their one connection to
// the service, made by the first operation and kept for the rest of the
// client's life (never re-created), and the plumbing that sends an
// operation through it and hands its reply or failure to the caller.
//
// Every delivery failure is traced (LogSnitch looks for a crash report of
// the service's process) before the caller's error handler runs; a client
// may log it first. Interruption and invalidation of the connection are
// traced and logged on the main queue as "Connection to <process>
// interrupted" / "... invalidated". Nothing that runs after a failure needs
// the link or its owner to still be alive.
//
// Threads: start(), proxy() and send() may be called from any thread; the
// connection is made once however many threads race to make it.

#include "daemons/HXServiceProxy.h"

#include "platform/foundation/Error.h"
#include "platform/ipc/Argument.h"
#include "platform/ipc/Call.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/ServiceConnection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class HXServiceLink {
public:
    struct Description {
        platform::ipc::ServiceConnection::Options options;
        // The service's process, as traced and as the connection lines name it.
        std::string processName;
        // The function the interruption and invalidation lines are logged
        // from ("-[Class method]"; each line adds its block suffix).
        std::string startFunction;
        // Runs on the new connection before it resumes (an exported object).
        std::function<void(platform::ipc::ServiceConnection& connection)> configure;
        // Logs a delivery failure before it is traced; may be empty.
        std::function<void(const platform::Error& error, bool synchronous)> logFailure;
        // No call waits longer than this, whatever its own bound (tests
        // shorten every bound with it).
        platform::ipc::Timeout longestCall = platform::ipc::Timeout::max();
    };

    explicit HXServiceLink(Description description);

    // Makes the connection, once.
    void start();
    // Starts the connection and returns a proxy whose error handler traces
    // the failure, then calls `handler`.
    HXServiceProxy proxy(platform::ipc::ErrorHandler handler, bool synchronous);
    // Sends `call` through proxy(onError, synchronous), with its time-out
    // cut to the link's longest.
    void send(bool synchronous, platform::ipc::Call call, platform::ipc::ReplyHandler onReply,
              platform::ipc::ErrorHandler onError);
    // A call's own time-out cut to the link's longest.
    platform::ipc::Timeout callTimeout(platform::ipc::Timeout own) const;
    // Asks LogSnitch to look for a crash of `process`, from now.
    static void traceProcess(const std::string& process);

    std::shared_ptr<platform::ipc::ServiceConnection> connection() const;
    void setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection);

    // The reply handler of a forwarded operation: the service's answer,
    // unpacked into `reply` (when there is one).
    template <typename... R>
    static platform::ipc::ReplyHandler replyHandler(std::function<void(R...)> reply) {
        return [reply = std::move(reply)](platform::ipc::Arguments values) {
            if (reply)
                platform::ipc::applyArguments(reply, values);
        };
    }

    // What an operation the service's contract does not know gets instead of
    // being sent: its failure reply, for an error naming it.
    template <typename... R>
    static void refuseUnknown(const std::function<void(R...)>& reply, const char* selector) {
        if (reply)
            platform::ipc::applyFailure(reply, platform::ipc::IpcError::make(platform::ipc::IpcError::SendFailed,
                                                                             std::string("Unknown operation ") +
                                                                                 selector));
    }

private:
    const Description description_;
    std::once_flag startOnce_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::ipc::ServiceConnection> connection_;
};
