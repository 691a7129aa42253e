/*
 * Serves a D-Bus name: setup either fails and yields no listener, or returns one that already
 * exports its interfaces and holds its name, and resume() then starts the connection. One
 * connection and one queue are shared by the exporter, which takes incoming calls, and the call
 * engine, which tracks outgoing calls by id. Work on the bus driver's proxy is posted to the loop
 * thread and its result back to the queue. Stopping closes the connection, shuts the exporter
 * down, then fails the calls still pending.
 */
#include "platform/ipc/ServiceListener.h"

#include "platform/ipc/BusConnection.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/BusConnectionImpl.h"
#include "platform/ipc/detail/CallEngine.h"
#include "platform/ipc/detail/ObjectExporter.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IProxy.h>

#include <chrono>

namespace platform::ipc {

std::unique_ptr<ServiceListener> ServiceListener::make(Options options,
                                                       std::shared_ptr<const ExportedInterface> interface,
                                                       Authorizer authorizer, Error* error) {
    return make(std::move(options), std::vector{std::move(interface)}, std::move(authorizer), error);
}

std::unique_ptr<ServiceListener> ServiceListener::make(Options options,
                                                       std::vector<std::shared_ptr<const ExportedInterface>> interfaces,
                                                       Authorizer authorizer, Error* error) {
    std::unique_ptr<ServiceListener> listener(new ServiceListener());
    // Filled in before the copy into options_, so the exporter, the call engine and the later
    // handlers all share this one queue.
    if (!options.queue)
        options.queue = DispatchQueue::makeConcurrent(options.serviceName, QoS::UserInitiated);
    listener->options_ = options;
    listener->bus_ = BusConnection::open(options.busAddress, error);
    if (!listener->bus_)
        return nullptr;
    listener->calls_ = std::make_unique<detail::CallEngine>(*listener->bus_, options.queue);
    listener->exporter_ = std::make_unique<detail::ObjectExporter>(*listener->bus_, options.objectPath,
                                                                   std::move(interfaces), options.queue,
                                                                   std::move(authorizer));
    try {
        // Export comes before the name request, so a client that sees the name appear finds the
        // object already there.
        listener->exporter_->registerOnBus();
        listener->bus_->impl().connection().requestName(options.serviceName);
    } catch (const sdbus::Error& e) {
        if (error)
            *error = IpcError::make(IpcError::ServiceUnavailable,
                                    "Cannot serve " + options.serviceName + ": " + e.getMessage(), e.getName());
        listener->stop();
        return nullptr;
    }
    ServiceListener* raw = listener.get();
    // The raw pointer stays good when the unique_ptr is moved to the caller, since the listener
    // itself does not move. disconnectedHandler_ is read when the drop happens, so it can be set
    // after make().
    listener->bus_->setClosedHandler([raw] {
        raw->calls_->failAll(IpcError::make(IpcError::Invalidated, "The bus dropped the connection"));
        if (raw->disconnectedHandler_)
            raw->options_.queue->async(raw->disconnectedHandler_);
    });
    return listener;
}

ServiceListener::~ServiceListener() {
    stop();
    // The proxy refers to the connection that bus_ owns, so it has to go before bus_ does.
    busDriver_.reset();
}

void ServiceListener::resume() { bus_->start(); }

void ServiceListener::stop() {
    // Null when the bus could not be opened: the destructor still runs on that half-built
    // listener. After a failed name request this runs twice, from make() and from the destructor.
    if (!bus_)
        return;
    bus_->close();
    if (exporter_)
        exporter_->shutdown();
    if (calls_)
        calls_->failAll(IpcError::make(IpcError::Invalidated, "The service stopped"));
}

void ServiceListener::setDisconnectedHandler(std::function<void()> handler) {
    // Stored without a lock, so set it before resume().
    disconnectedHandler_ = std::move(handler);
}

const std::string& ServiceListener::uniqueName() const { return bus_->uniqueName(); }

void ServiceListener::callPeer(const std::string& destination, const std::string& objectPath,
                               const std::string& interfaceName, Call call, ReplyHandler onReply,
                               ErrorHandler onError) {
    // Registered before sending, so that even an immediate reply finds its handlers. The reply
    // fields are read here because transmit() takes the call away.
    std::uint64_t id = calls_->add(std::move(onReply), std::move(onError), call.replyTypes, nullptr, call.replySecretKeys,
                                   call.answerOnLoop);
    calls_->transmit(id, detail::Target{destination, objectPath, interfaceName}, std::move(call));
}

void ServiceListener::runOnLoop(std::function<void()> task) { bus_->runOnLoop(std::move(task)); }

void ServiceListener::uidOfConnection(const std::string& name, std::function<void(std::optional<uid_t>)> done) {
    QueuePtr queue = options_.queue;
    auto answer = [queue, done](std::optional<uid_t> uid) { queue->async([done, uid] { done(uid); }); };
    bus_->runOnLoop([this, name, answer] {
        constexpr auto kBusDriverTimeout = std::chrono::seconds(10);
        try {
            // Created on the first query and reused by later ones; running only on the loop
            // thread, it needs no lock.
            if (!busDriver_)
                busDriver_ = sdbus::createProxy(bus_->impl().connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
            auto call = busDriver_->createMethodCall("org.freedesktop.DBus", "GetConnectionUnixUser");
            call << name;
            busDriver_->callMethod(
                call,
                [answer](sdbus::MethodReply& reply, const sdbus::Error* error) {
                    // A time-out arrives here as an error too, so an unknown name and a silent bus
                    // both give nothing.
                    if (error) {
                        answer(std::nullopt);
                        return;
                    }
                    std::uint32_t uid = 0;
                    reply >> uid;
                    answer(static_cast<uid_t>(uid));
                },
                kBusDriverTimeout);
        } catch (const sdbus::Error&) {
            answer(std::nullopt);
        }
    });
}

}  // namespace platform::ipc
