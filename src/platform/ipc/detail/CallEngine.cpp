/*
 * Carries a method call from registration to its outcome. add stores the handlers and expected
 * reply types in a table under a fresh id, transmit notes the destination and moves to the loop
 * thread, and sendOnLoop builds the message and hooks up the reply. A reply, a bus error and a
 * failed send all end in finish, which takes the entry out under the mutex and passes it to
 * deliver. Callers need add first, then transmit with the id it returned. The mutex is not held
 * while handlers run, so they may call back into the engine.
 */
#include "platform/ipc/detail/CallEngine.h"

#include "platform/ipc/IpcError.h"
#include "platform/ipc/detail/BusConnectionImpl.h"
#include "platform/ipc/detail/MessageCodec.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Message.h>

#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace platform::ipc::detail {
namespace {

// sd-bus reads 0 as its own default: the shortest bound is one microsecond.
std::uint64_t microsecondsOf(const Timeout& timeout) {
    auto count = timeout.count();
    // The test also catches negative counts, which the cast would turn into an enormous bound: -5
    // gives 1, while 250000 stays 250000.
    return count < 1 ? 1 : static_cast<std::uint64_t>(count);
}

Error errorFromBus(const sdbus::Error& error) {
    auto code = IpcError::codeForBusErrorName(error.getName());
    // The same error name also arrives when a service drops a call unanswered (see ReplyRecord's
    // destructor), so the message text is what marks a timeout.
    if (error.getName() == "org.freedesktop.DBus.Error.NoReply" &&
        error.getMessage().find("timed out") != std::string::npos)
        code = IpcError::TimedOut;
    return IpcError::make(code, error.getMessage(), error.getName());
}

}  // namespace

SyncWaiter::SyncWaiter() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SyncWaiter::~SyncWaiter() {
    if (fd_ >= 0)
        ::close(fd_);
}

void SyncWaiter::deliver(Outcome outcome) {
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
    }
    cv_.notify_all();
    // Written after the outcome is stored, so a thread woken through the descriptor finds it in
    // place. If eventfd failed, fd_ is -1 and the condition alone wakes the waiter.
    if (fd_ >= 0) {
        std::uint64_t one = 1;
        ssize_t written = ::write(fd_, &one, sizeof one);
        (void)written;
    }
}

bool SyncWaiter::delivered() {
    std::lock_guard lock(mutex_);
    return outcome_.has_value();
}

std::optional<Outcome> SyncWaiter::waitFor(std::chrono::steady_clock::duration bound) {
    std::unique_lock lock(mutex_);
    // The predicate covers an outcome that came before the wait began, as well as spurious
    // wakeups.
    if (!cv_.wait_for(lock, bound, [this] { return outcome_.has_value(); }))
        return std::nullopt;
    // Moves the value out but leaves outcome_ engaged, so delivered() stays true and the outcome
    // can be taken only once.
    return std::move(*outcome_);
}

CallEngine::CallEngine(BusConnection& bus, QueuePtr replyQueue) : bus_(bus), replyQueue_(std::move(replyQueue)) {}

CallEngine::~CallEngine() {
    failAll(IpcError::make(IpcError::Invalidated, "The connection was closed"));
}

std::uint64_t CallEngine::add(ReplyHandler onReply, ErrorHandler onError, std::vector<WireType> replyTypes,
                              std::shared_ptr<SyncWaiter> waiter, std::vector<std::string> replySecretKeys,
                              bool answerOnLoop) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    pending_.emplace(id, Pending{std::move(onReply), std::move(onError), std::move(replyTypes), std::move(waiter), {},
                                 std::move(replySecretKeys), answerOnLoop});
    return id;
}

void CallEngine::transmit(std::uint64_t id, Target target, Call call) {
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end())
            return;
        // Recorded before the work is posted, so failDestination also finds a call that is still
        // queued for the loop thread.
        it->second.destination = target.destination;
    }
    bus_.runOnLoop([this, id, target = std::move(target), call = std::move(call)] {
        if (!bus_.isOpen()) {
            finish(id, IpcError::make(IpcError::Invalidated, "The connection is closed"));
            return;
        }
        sendOnLoop(id, target, call);
    });
}

void CallEngine::sendOnLoop(std::uint64_t id, const Target& target, const Call& call) {
    try {
        sdbus::IProxy& proxy = proxyFor(target);
        auto message = proxy.createMethodCall(target.interfaceName, call.member);
        MessageCodec::writeArguments(message, call.arguments);
        proxy.callMethod(
            message,
            [this, id](sdbus::MethodReply& reply, const sdbus::Error* error) {
                if (error) {
                    finish(id, errorFromBus(*error));
                    return;
                }
                std::vector<WireType> types;
                std::vector<std::string> secretKeys;
                {
                    // Copies the types out so that decoding runs without the lock. The entry may
                    // disappear meanwhile; finish looks it up again and then does nothing.
                    std::lock_guard lock(mutex_);
                    auto it = pending_.find(id);
                    if (it == pending_.end())
                        return;
                    types = it->second.replyTypes;
                    secretKeys = it->second.replySecretKeys;
                }
                // readArguments rethrows sdbus errors as DecodeError, so this one catch covers
                // both an unreadable reply and one of the wrong shape.
                try {
                    finish(id, MessageCodec::readArguments(reply, types, secretKeys));
                } catch (const DecodeError& e) {
                    finish(id, IpcError::make(IpcError::InvalidReply, e.what()));
                }
            },
            microsecondsOf(call.timeout));
    } catch (const sdbus::Error& e) {
        finish(id, IpcError::make(IpcError::SendFailed, e.getMessage(), e.getName()));
    } catch (const std::exception& e) {
        // Reached by an EncodeError from writeArguments, for example; it has no bus error name to
        // pass on, unlike the sdbus::Error above.
        finish(id, IpcError::make(IpcError::SendFailed, e.what()));
    }
}

sdbus::IProxy& CallEngine::proxyFor(const Target& target) {
    // The interface is left out of the key because each message names its own, so all interfaces
    // of one object share a proxy.
    auto key = std::make_pair(target.destination, target.objectPath);
    auto it = proxies_.find(key);
    if (it == proxies_.end())
        it = proxies_.emplace(key, sdbus::createProxy(bus_.impl().connection(), target.destination, target.objectPath))
                 .first;
    return *it->second;
}

void CallEngine::dropDestination(const std::string& destination) {
    // Erasing a proxy finishes no call in the pending table; failDestination does that.
    for (auto it = proxies_.begin(); it != proxies_.end();) {
        if (it->first.first == destination)
            it = proxies_.erase(it);
        else
            ++it;
    }
}

void CallEngine::finish(std::uint64_t id, Outcome outcome) {
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end())
            return;
        // Removal under the lock settles races: if a reply and failDestination both come for id 7,
        // the later one finds no entry.
        pending = std::move(it->second);
        pending_.erase(it);
    }
    deliver(std::move(pending), std::move(outcome));
}

void CallEngine::failDestination(const std::string& destination, const Error& error) {
    std::vector<Pending> failed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.destination == destination) {
                failed.push_back(std::move(it->second));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& pending : failed)
        deliver(std::move(pending), error);
}

void CallEngine::failAll(const Error& error) {
    std::unordered_map<std::uint64_t, Pending> failed;
    {
        std::lock_guard lock(mutex_);
        // The swap leaves an empty table, so a call added by one of the handlers run below is not
        // failed by this pass.
        failed.swap(pending_);
    }
    for (auto& entry : failed)
        deliver(std::move(entry.second), error);
}

std::size_t CallEngine::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void CallEngine::deliver(Pending pending, Outcome outcome) {
    // A synchronous call is answered on whichever thread finished it, and its handlers are not
    // run.
    if (pending.waiter) {
        pending.waiter->deliver(std::move(outcome));
        return;
    }
    const bool here = pending.answerOnLoop && bus_.isLoopThread();
    auto run = [pending = std::move(pending), outcome = std::move(outcome)]() mutable {
        if (auto* reply = std::get_if<Arguments>(&outcome))
            pending.onReply(std::move(*reply));
        else
            pending.onError(std::get<Error>(outcome));
    };
    // Only an outcome read on the loop thread runs there; one finished from
    // elsewhere (the connection closing) still goes to the reply queue.
    if (here)
        run();
    else
        replyQueue_->async(std::move(run));
}

}  // namespace platform::ipc::detail
