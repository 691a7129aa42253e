/*
 * Makes one connection to a service on first use and sends calls through it. send() trims the
 * call's time-out and goes through proxy(), which starts the connection and wraps the caller's
 * error handler, so that a failed delivery is logged, then traced, then reported. An error that
 * the service itself answered goes straight to the caller. The once-flag guards the making of the
 * connection, the mutex its pointer.
 */
#include "daemons/HXServiceLink.h"

#include "daemons/LogSnitch.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ipc/IpcError.h"

#include <algorithm>

namespace {

// A connection event, traced and logged on the main queue.
std::function<void()> connectionEventHandler(std::string process, std::string function, const char* event) {
    // The strings are captured by value and the link not at all, so an event that comes after the
    // link is gone can still be logged. The event text stays a bare pointer, which holds because
    // start() passes string literals.
    return [process = std::move(process), function = std::move(function), event] {
        platform::DispatchQueue::main()->async([process, function, event] {
            HXServiceLink::traceProcess(process);
            HXLOG_AT(function.c_str(), "Connection to " + process + " " + event);
        });
    };
}

// A service that answered with an error of its own was reached and running:
// that is its answer, not a failure to launch it. Errors the bus itself gives
// (no owner, access denied, no reply) are failures to reach it.
bool serviceAnswered(const platform::Error& error) {
    using platform::ipc::IpcError;
    if (error.domain != IpcError::kDomain || error.code != IpcError::RemoteError) return false;
    const platform::Value* name =
        error.userInfo.isDictionary() ? error.userInfo.find(IpcError::kBusErrorNameKey) : nullptr;
    const std::string* text = name ? name->stringValue() : nullptr;
    // For example, corvane.hxsystemadministration.Error.HomeFolderTaken is an answer, while
    // org.freedesktop.DBus.Error.NoReply is not. A remote error that carries no name counts as not
    // reached.
    return text && !text->starts_with("org.freedesktop.DBus.");
}

}  // namespace

HXServiceLink::HXServiceLink(Description description) : description_(std::move(description)) {}

void HXServiceLink::start() {
    std::call_once(startOnce_, [this] {
        auto connection = std::make_shared<platform::ipc::ServiceConnection>(description_.options);
        if (description_.configure)
            description_.configure(*connection);
        connection->setInterruptionHandler(connectionEventHandler(
            description_.processName, description_.startFunction + "_block_invoke_2", "interrupted"));
        connection->setInvalidationHandler(connectionEventHandler(
            description_.processName, description_.startFunction + "_block_invoke_3", "invalidated"));
        setConnection(connection);
        // Comes last, so that the configuration and both event handlers are in place before the
        // connection goes live.
        connection->resume();
    });
}

HXServiceProxy HXServiceLink::proxy(platform::ipc::ErrorHandler handler, bool synchronous) {
    start();
    // Holds copies instead of the link, since the handler may outlive it.
    auto wrapper = [process = description_.processName, logFailure = description_.logFailure,
                    handler = std::move(handler), synchronous](const platform::Error& error) {
        if (!serviceAnswered(error)) {
            if (logFailure)
                logFailure(error, synchronous);
            traceProcess(process);
        }
        if (handler)
            handler(error);
    };
    return HXServiceProxy(connection(), std::move(wrapper), synchronous);
}

void HXServiceLink::send(bool synchronous, platform::ipc::Call call, platform::ipc::ReplyHandler onReply,
                         platform::ipc::ErrorHandler onError) {
    call.timeout = callTimeout(call.timeout);
    proxy(std::move(onError), synchronous).send(std::move(call), std::move(onReply));
}

platform::ipc::Timeout HXServiceLink::callTimeout(platform::ipc::Timeout own) const {
    // A call bound of 600 seconds under a longestCall of 5 seconds waits 5; the default,
    // Timeout::max(), leaves the call's own bound in force.
    return std::min(own, description_.longestCall);
}

void HXServiceLink::traceProcess(const std::string& process) {
    LogSnitch::snitchProcess(process, platform::Date(platform::Date::Clock::now()));
}

std::shared_ptr<platform::ipc::ServiceConnection> HXServiceLink::connection() const {
    std::lock_guard lock(mutex_);
    return connection_;
}

void HXServiceLink::setConnection(std::shared_ptr<platform::ipc::ServiceConnection> connection) {
    std::lock_guard lock(mutex_);
    connection_ = std::move(connection);
}
