/*
 * Makes the service connection on first use, replaces it once it is invalidated, and keeps calls
 * in order meanwhile. Calls go through a serial queue until a connection is up and no earlier call
 * waits there; then they go straight to it. The state is shared with the queued blocks, so these
 * can still run after the client is destroyed.
 */
#include "platform/ipc/ServiceClient.h"

namespace platform::ipc {

struct ServiceClient::State {
    explicit State(ServiceConnection::Options options) : options(std::move(options)) {}

    ServiceConnection& connection() {
        std::function<void()> forgotten;
        ServiceConnection* current = nullptr;
        {
            std::lock_guard lock(mutex);
            if (!made || made->isInvalidated()) {
                // An existing connection means a dropped one is being replaced; the very first one
                // has nothing to report. The handler is only copied here and runs after the lock
                // is released, since it may well call send(), which takes the same mutex.
                if (made) forgotten = forgottenHandler;
                made = std::make_unique<ServiceConnection>(options);
                // Set before resume(), which starts the loop thread that reads the handler.
                if (forgottenHandler) made->setInterruptionHandler(forgottenHandler);
                made->resume();
            }
            current = made.get();
        }
        if (forgotten) forgotten();
        return *current;
    }

    // The connection when it is up and no earlier call still waits on the
    // queue; nothing otherwise (the lock held).
    ServiceConnection* readyConnectionLocked() const {
        // With a call still queued, going straight to the connection would overtake it.
        if (waiting > 0 || !made || made->isInvalidated()) return nullptr;
        return made.get();
    }

    const ServiceConnection::Options options;
    std::mutex mutex;
    std::function<void()> forgottenHandler;
    std::unique_ptr<ServiceConnection> made;
    std::size_t waiting = 0;
};

ServiceClient::ServiceClient(ServiceConnection::Options options)
    : state_(std::make_shared<State>(std::move(options))),
      queue_(DispatchQueue::makeSerial("corvane.platform.ipc.client")) {}

ServiceClient::~ServiceClient() = default;

void ServiceClient::setForgottenHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->forgottenHandler = std::move(handler);
}

void ServiceClient::send(Call call, ReplyHandler onReply, ErrorHandler onError) {
    {
        std::unique_lock lock(state_->mutex);
        if (ServiceConnection* ready = state_->readyConnectionLocked()) {
            lock.unlock();
            ready->send(std::move(call), std::move(onReply), std::move(onError));
            return;
        }
        ++state_->waiting;
    }
    queue_->async([state = state_, call = std::move(call), onReply = std::move(onReply),
                   onError = std::move(onError)]() mutable {
        state->connection().send(std::move(call), std::move(onReply), std::move(onError));
        // Only now may a later call skip the queue: it goes after this one.
        std::lock_guard lock(state->mutex);
        --state->waiting;
    });
}

std::optional<Arguments> ServiceClient::ask(Call call) {
    std::optional<Arguments> answer;
    const std::size_t expected = call.replyTypes.size();
    // After the calls that came before it, when some still wait.
    bool waiting = false;
    {
        std::lock_guard lock(state_->mutex);
        waiting = state_->waiting > 0;
    }
    // The queue is serial, so this empty block returns only after the calls queued before it were
    // handed to the connection. The mutex is free by now, as those blocks need it.
    if (waiting) queue_->sync([] {});
    state_->connection().sendSynchronously(
        std::move(call),
        [&answer, expected](Arguments reply) {
            // A reply of the wrong size leaves the answer empty, so callers can index up to the
            // expected count.
            if (reply.size() == expected) answer = std::move(reply);
        },
        [](const Error&) {});
    return answer;
}

}  // namespace platform::ipc
