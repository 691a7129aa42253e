/*
 * Carries calls to one named bus service after checking which connection owns the name and as
 * which user it runs. resume() opens the bus, sets up the call engine, the owner watch and the
 * exported object, then starts the loop. A call is registered in the engine under an id, then goes
 * straight to the known owner or waits while the loop thread looks the owner up. When the owner
 * leaves, its open calls fail and the next call starts a new lookup. Handlers and the exported
 * object belong before resume(), since they are read without a lock.
 */
#include "platform/ipc/ServiceConnection.h"

#include "platform/fs/Root.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/BusConnectionImpl.h"
#include "platform/ipc/detail/CallEngine.h"
#include "platform/ipc/detail/ObjectExporter.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IProxy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace platform::ipc {
namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The bus itself answers at once; this only bounds a wedged bus.
constexpr auto kBusDriverTimeout = std::chrono::seconds(10);
// A synchronous caller waits for the bus to time its call out, and gives up
// by itself this much later: finding the service's owner (two questions to
// the bus) comes before the call's own bound, and a loop thread that no
// longer turns must not hold the caller either.
constexpr auto kSynchronousWaitMargin = 2 * kBusDriverTimeout + std::chrono::seconds(5);

}  // namespace

class ServiceConnection::State {
public:
    explicit State(Options options)
        : options_(std::move(options)),
          queue_(DispatchQueue::makeSerial("platform.ipc." + options_.serviceName, QoS::UserInitiated)) {}

    ~State() {
        // Closing the bus comes first because it stops the loop, whose callbacks hold a bare
        // pointer to this object.
        if (bus_)
            bus_->close();
        if (exporter_)
            exporter_->shutdown();
        // Waiting calls are known to the engine by id, so they must be finished while it still
        // exists. Without an engine ready_ was never set, usable() refused the calls, and the list
        // is empty.
        failWaiting(IpcError::make(IpcError::Invalidated, "The connection was released"));
        if (engine_)
            engine_->failAll(IpcError::make(IpcError::Invalidated, "The connection was released"));
        // The loop is stopped: the bus objects can go, the connection last.
        engine_.reset();
        exporter_.reset();
        matchSlot_.reset();
        driver_.reset();
        bus_.reset();
    }

    void resume() {
        // Held during the whole set-up, so an invalidate() from another thread waits and finds the
        // bus either open or absent, not half made.
        std::lock_guard resumeLock(resumeMutex_);
        if (resumed_)
            return;
        resumed_ = true;
        Error error;
        bus_ = BusConnection::open(options_.busAddress, &error);
        // The object still counts as resumed, so a second resume() does not try again; sends are
        // answered with Invalidated.
        if (!bus_) {
            markInvalidated();
            return;
        }
        engine_ = std::make_unique<detail::CallEngine>(*bus_, queue_);
        try {
            auto& connection = bus_->impl().connection();
            driver_ = sdbus::createProxy(connection, kBusName, kBusPath);
            // In place before the loop starts and thus before the first owner lookup, so a change
            // of owner during a lookup is noticed. The arg0 term limits the signals to this
            // service's name.
            matchSlot_ = connection.addMatch(
                "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                    options_.serviceName + "'",
                [this](sdbus::Message& message) { ownerChanged(message); });
            if (exportedInterface_) {
                // The predicate compares the caller with the checked owner, so it is false for
                // each sender until a call of our own has led to a successful lookup.
                exporter_ = std::make_unique<detail::ObjectExporter>(
                    *bus_, exportedPath_, exportedInterface_, queue_,
                    [this](const CallContext& caller) { return isTrustedSender(caller.sender); });
                exporter_->registerOnBus();
            }
        } catch (const sdbus::Error&) {
            bus_->close();
            markInvalidated();
            return;
        }
        // The order matters: the closed handler is set before the loop can report a close, and
        // ready_ comes last because usable() reads it without a lock and lets callers on to
        // engine_ and bus_.
        bus_->setClosedHandler([this] { markInvalidated(); });
        bus_->start();
        ready_.store(true);
    }

    void invalidate() {
        std::lock_guard resumeLock(resumeMutex_);
        if (bus_)
            bus_->close();
        markInvalidated();
    }

    void route(std::uint64_t id, Call call) {
        std::unique_lock lock(mutex_);
        // The target is the owner's unique bus name, not the service name, so the call goes to the
        // connection whose user was checked even if the name has since moved.
        if (trustedOwner_) {
            detail::Target target{*trustedOwner_, options_.objectPath, options_.interfaceName};
            lock.unlock();
            engine_->transmit(id, std::move(target), std::move(call));
            return;
        }
        waiting_.emplace_back(id, std::move(call));
        // One lookup serves all calls that arrive during it: of three early calls the first sets
        // resolving_ and starts the lookup, the other two only join the list.
        if (resolving_)
            return;
        resolving_ = true;
        lock.unlock();
        bus_->runOnLoop([this] { resolveOwner(); });
    }

    // Sends, or answers at once when nothing can be sent.
    bool usable(const ErrorHandler& onError, bool synchronous) {
        // A synchronous caller gets the error on its own thread before the call returns; an
        // asynchronous one gets it through queue_, so its handler does not run inside send().
        if (!ready_.load() || invalidated_.load()) {
            Error error = IpcError::make(IpcError::Invalidated, invalidated_.load() ? "The connection is invalid"
                                                                                     : "The connection was not resumed");
            if (synchronous)
                onError(error);
            else
                queue_->async([onError, error] { onError(error); });
            return false;
        }
        return true;
    }

    Options options_;
    QueuePtr queue_;
    std::string exportedPath_;
    std::shared_ptr<const ExportedInterface> exportedInterface_;
    std::function<void()> interruptionHandler_;
    std::function<void()> invalidationHandler_;

    std::mutex resumeMutex_;
    bool resumed_ = false;
    // Set once the connection is fully made; sends before it fail.
    std::atomic<bool> ready_{false};
    std::atomic<bool> invalidated_{false};
    // Separate from invalidated_, which may be stored several times, so that the handler is still
    // reported once.
    std::atomic<bool> invalidationReported_{false};

    std::unique_ptr<BusConnection> bus_;
    std::unique_ptr<detail::CallEngine> engine_;
    std::unique_ptr<detail::ObjectExporter> exporter_;
    sdbus::Slot matchSlot_;
    std::unique_ptr<sdbus::IProxy> driver_;  // loop thread only

    mutable std::mutex mutex_;
    // Unique bus name of the owner whose user passed the check; empty before the first lookup
    // succeeds and after that owner has left.
    std::optional<std::string> trustedOwner_;
    // Calls held back until the owner is known. Their ids are already in the engine, so whoever
    // takes one out must transmit or finish it.
    std::vector<std::pair<std::uint64_t, Call>> waiting_;
    // Stays true through repeated lookups, until one settles the waiting calls or they are failed.
    bool resolving_ = false;
    // Counts the owner changes seen for the name, so a lookup can tell that its answer is out of
    // date.
    std::uint64_t ownerGeneration_ = 0;

private:
    bool isTrustedSender(const std::string& sender) const {
        std::lock_guard lock(mutex_);
        return trustedOwner_ && *trustedOwner_ == sender;
    }

    // Loop thread: who owns the name now, and does it run as the expected user?
    void resolveOwner() {
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            // Remembered before asking. If it is 4 here and a signal raises it to 5 before the
            // answers are in, ownerResolved() discards the result and starts over.
            generation = ownerGeneration_;
        }
        try {
            auto call = driver_->createMethodCall(kBusName, "GetNameOwner");
            call << options_.serviceName;
            // Answered through a callback, as this is the loop thread: blocking here would hold up
            // the loop's other work.
            driver_->callMethod(
                call,
                [this, generation](sdbus::MethodReply& reply, const sdbus::Error* error) {
                    if (error) {
                        ownerResolved(generation, std::nullopt,
                                      IpcError::make(IpcError::ServiceUnavailable,
                                                     options_.serviceName + " is not running", error->getName()));
                        return;
                    }
                    std::string owner;
                    reply >> owner;
                    checkOwner(generation, owner);
                },
                kBusDriverTimeout);
        } catch (const sdbus::Error& e) {
            ownerResolved(generation, std::nullopt, IpcError::make(IpcError::Invalidated, e.getMessage(), e.getName()));
        }
    }

    void checkOwner(std::uint64_t generation, const std::string& owner) {
        try {
            auto call = driver_->createMethodCall(kBusName, "GetConnectionUnixUser");
            // Asks about the unique name just received, not the service name, so that the uid and
            // the owner belong to the same connection.
            call << owner;
            driver_->callMethod(
                call,
                [this, generation, owner](sdbus::MethodReply& reply, const sdbus::Error* error) {
                    if (error) {
                        ownerResolved(generation, std::nullopt,
                                      IpcError::make(IpcError::ServiceUnavailable,
                                                     options_.serviceName + " went away", error->getName()));
                        return;
                    }
                    std::uint32_t uid = 0;
                    reply >> uid;
                    if (!isExpectedOwnerUid(uid)) {
                        ownerResolved(generation, std::nullopt,
                                      IpcError::make(IpcError::UntrustedService,
                                                     options_.serviceName + " is owned by uid " + std::to_string(uid) +
                                                         ", not by the service's user"));
                        return;
                    }
                    ownerResolved(generation, owner, {});
                },
                kBusDriverTimeout);
        } catch (const sdbus::Error& e) {
            ownerResolved(generation, std::nullopt, IpcError::make(IpcError::Invalidated, e.getMessage(), e.getName()));
        }
    }

    bool isExpectedOwnerUid(std::uint32_t uid) const {
        if (uid == options_.expectedOwnerUid)
            return true;
        // A sandbox runs its services as whoever runs the sandbox.
        return fs::isSandbox() && uid == ::getuid();
    }

    void ownerResolved(std::uint64_t generation, std::optional<std::string> owner, const Error& error) {
        std::vector<std::pair<std::uint64_t, Call>> waiting;
        bool askAgain = false;
        {
            // Staleness is judged and the new owner stored under one lock, so ownerChanged()
            // cannot slip in between. For a repeat, the list and resolving_ stay as they are: the
            // calls keep waiting and route() starts no second lookup. After invalidation there is
            // no repeat, and the calls are settled with what is known.
            std::lock_guard lock(mutex_);
            // The owner changed while we asked: ask again.
            askAgain = generation != ownerGeneration_ && !invalidated_.load();
            if (!askAgain)
                waiting.swap(waiting_);
            if (!askAgain) {
                resolving_ = false;
                if (owner)
                    trustedOwner_ = owner;
            }
        }
        if (askAgain) {
            bus_->runOnLoop([this] { resolveOwner(); });
            return;
        }
        // The swap took these calls out of waiting_, so failWaiting() cannot pick them up as well.
        for (auto& [id, call] : waiting) {
            if (owner)
                engine_->transmit(id, detail::Target{*owner, options_.objectPath, options_.interfaceName},
                                  std::move(call));
            else
                engine_->finish(id, error);
        }
    }

    // Loop thread.
    void ownerChanged(sdbus::Message& message) {
        std::string name, oldOwner, newOwner;
        try {
            message >> name >> oldOwner >> newOwner;
        } catch (const sdbus::Error&) {
            return;
        }
        if (name != options_.serviceName)
            return;
        bool wasTrusted = false;
        {
            std::lock_guard lock(mutex_);
            // Raised also when a free name gets its first owner, since a lookup under way may be
            // about to report that the service is not running.
            ++ownerGeneration_;
            if (trustedOwner_ && *trustedOwner_ == oldOwner) {
                trustedOwner_.reset();
                wasTrusted = true;
            }
        }
        // The name had no owner before, so no call can be open there and nobody needs to hear of
        // an interruption.
        if (oldOwner.empty())
            return;
        // Goes by the departed owner's unique name, which tells its calls apart from those sent to
        // a successor.
        engine_->failDestination(oldOwner, IpcError::make(IpcError::Interrupted,
                                                          options_.serviceName + " went away during the call"));
        engine_->dropDestination(oldOwner);
        // Reported only for an owner that had passed the check; the departure of one that was
        // never accepted interrupts nothing for the client.
        if (wasTrusted && interruptionHandler_)
            queue_->async(interruptionHandler_);
    }

    void failWaiting(const Error& error) {
        std::vector<std::pair<std::uint64_t, Call>> waiting;
        {
            std::lock_guard lock(mutex_);
            // Taken out under the lock but finished after it, so mutex_ is not held while the
            // engine settles the calls.
            waiting.swap(waiting_);
            resolving_ = false;
        }
        for (auto& entry : waiting)
            engine_->finish(entry.first, error);
    }

    void markInvalidated() {
        // Stored before the calls are failed, so that usable() already refuses new ones and
        // ownerResolved() stops repeating its lookup.
        invalidated_.store(true);
        Error error = IpcError::make(IpcError::Invalidated, "The connection to " + options_.serviceName + " is closed");
        if (engine_) {
            failWaiting(error);
            engine_->failAll(error);
        }
        // A failed resume(), invalidate() and the bus's closed handler can all lead here;
        // exchange() returns false only to the first, so the handler is queued once.
        if (!invalidationReported_.exchange(true) && invalidationHandler_)
            queue_->async(invalidationHandler_);
    }
};

ServiceConnection::ServiceConnection(Options options) : state_(std::make_unique<State>(std::move(options))) {}

ServiceConnection::~ServiceConnection() = default;

void ServiceConnection::setExportedObject(std::string objectPath, std::shared_ptr<const ExportedInterface> interface) {
    state_->exportedPath_ = std::move(objectPath);
    state_->exportedInterface_ = std::move(interface);
}

void ServiceConnection::setInterruptionHandler(std::function<void()> handler) {
    state_->interruptionHandler_ = std::move(handler);
}

void ServiceConnection::setInvalidationHandler(std::function<void()> handler) {
    state_->invalidationHandler_ = std::move(handler);
}

void ServiceConnection::resume() { state_->resume(); }
void ServiceConnection::invalidate() { state_->invalidate(); }
bool ServiceConnection::isInvalidated() const { return state_->invalidated_.load(); }
const QueuePtr& ServiceConnection::queue() const { return state_->queue_; }

std::size_t ServiceConnection::pendingCallCount() const {
    // Before resume(), or when no bus could be opened, there is no engine and so nothing pending.
    return state_->engine_ ? state_->engine_->pendingCount() : 0;
}

void ServiceConnection::send(Call call, ReplyHandler onReply, ErrorHandler onError) {
    if (!state_->usable(onError, false))
        return;
    // Registered before routing, because an answer or a failed lookup may finish the id before
    // route() returns.
    std::uint64_t id =
        state_->engine_->add(std::move(onReply), std::move(onError), call.replyTypes, nullptr, call.replySecretKeys);
    state_->route(id, std::move(call));
}

void ServiceConnection::sendSynchronously(Call call, ReplyHandler onReply, ErrorHandler onError) {
    if (!state_->usable(onError, true))
        return;
    // The owner lookup runs on the loop thread, so waiting there would block the very work the
    // call depends on.
    if (state_->bus_->isLoopThread()) {
        onError(IpcError::make(IpcError::SendFailed, "A synchronous call cannot wait on the bus's own thread"));
        return;
    }
    // Shared with the engine, so it outlives this function if an outcome comes in after the caller
    // gave up.
    auto waiter = std::make_shared<detail::SyncWaiter>();
    std::uint64_t id = state_->engine_->add(nullptr, nullptr, call.replyTypes, waiter, call.replySecretKeys);
    // (A time-out beyond a day is read as a day here, so the sum stays in range.)
    const auto bound = std::min<Timeout>(call.timeout, std::chrono::hours(24)) + kSynchronousWaitMargin;
    // For a time-out of 30 seconds the bound is 30 + 2 * 10 + 5 = 55 seconds, counted on the
    // steady clock so that a change of the system time does not shift it.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The calling thread sends and reads its own reply, without a hand-off to
    // the loop thread and back; when another caller reads already, that one
    // sends this call and hands its outcome over.
    auto read = state_->bus_->impl().readUntil([&] { state_->route(id, std::move(call)); }, waiter->fd(),
                                               [&] { return waiter->delivered(); }, deadline);
    // Only this result leaves the call unsent; otherwise the lambda above has already moved it
    // out, and routing it again would send an empty one.
    if (read == detail::BusConnectionImpl::ReadResult::NotReading)
        state_->route(id, std::move(call));
    // The deadline may have passed during the read, so the remaining time is clamped to zero and
    // not passed on as negative.
    std::optional<detail::Outcome> outcome =
        waiter->waitFor(std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                                      std::chrono::steady_clock::duration::zero()));
    if (!outcome) {
        // Finishing the call hands the waiter its outcome, unless another
        // event finished it first and is handing over its own.
        state_->engine_->finish(id, IpcError::make(IpcError::TimedOut, "No outcome within the call's bound"));
        // Covers the moment in which another event has finished the call but not yet handed its
        // outcome over; it adds at most 10 seconds.
        outcome = waiter->waitFor(kBusDriverTimeout);
    }
    if (!outcome) {
        onError(IpcError::make(IpcError::TimedOut, "No outcome within the call's bound"));
        return;
    }
    // The outcome holds either the reply values or an error, so one handler runs, here on the
    // caller's thread.
    if (auto* reply = std::get_if<Arguments>(&*outcome))
        onReply(std::move(*reply));
    else
        onError(std::get<Error>(*outcome));
}

}  // namespace platform::ipc
