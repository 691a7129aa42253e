/*
 * Takes a bus name and answers calls on it in two steps, so a program can set itself up between
 * them. claim() makes the listener, serve() attaches the disconnect handler and resumes it, and
 * start() does both in a row.
 */
#include "platform/services/host/ServiceHost.h"

#include <fmt/format.h>

namespace platform::services {

bool ServiceHost::claim(ipc::ServiceListener::Options options,
                        std::vector<std::shared_ptr<const ipc::ExportedInterface>> interfaces,
                        ipc::ServiceListener::Authorizer authorizer, Error* error) {
    // The assignment drops any earlier listener, even when the new claim fails.
    listener_ = ipc::ServiceListener::make(std::move(options), std::move(interfaces), std::move(authorizer), error);
    return listener_ != nullptr;
}

// Needs a claim() that returned true, since listener_ is used here without a null check.
void ServiceHost::serve(const log::Logger& log, const std::string& what) {
    // The handler is passed on here alone; one set later waits for the next serve().
    if (disconnectedHandler_)
        listener_->setDisconnectedHandler(disconnectedHandler_);
    listener_->resume();
    log.write(log::Level::Default, fmt::format("Serving {} as {}", what, listener_->uniqueName()));
}

bool ServiceHost::start(ipc::ServiceListener::Options options,
                        std::vector<std::shared_ptr<const ipc::ExportedInterface>> interfaces,
                        ipc::ServiceListener::Authorizer authorizer, const log::Logger& log, Error* error) {
    // Copied first because claim() is given the options by move.
    std::string what = options.serviceName;
    if (!claim(std::move(options), std::move(interfaces), std::move(authorizer), error))
        return false;
    serve(log, what);
    return true;
}

void ServiceHost::stop() {
    if (listener_)
        listener_->stop();
}

void ServiceHost::setDisconnectedHandler(std::function<void()> handler) {
    disconnectedHandler_ = std::move(handler);
}

}  // namespace platform::services
