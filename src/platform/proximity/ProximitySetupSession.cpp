/*
 * Keeps one sealed message session behind a mutex, reports readiness to a weakly held delegate
 * from a serial queue, and answers information requests by decoding what is stored. The message
 * session must be set before activate(), which otherwise does nothing. Invalidation is final: no
 * method clears the flag.
 */
#include "platform/proximity/ProximitySetupSession.h"

#include "platform/proximity/ProximityMessageSession.h"

#include <utility>

namespace platform::proximity {

// Public because make_shared has to reach it; the private Token steers creation through make(),
// since activate() needs a shared owner for shared_from_this().
ProximitySetupSession::ProximitySetupSession(Token)
    : queue_(DispatchQueue::makeSerial("corvane.proximity.setupSession", QoS::UserInitiated)) {}

std::shared_ptr<ProximitySetupSession> ProximitySetupSession::make() {
    return std::make_shared<ProximitySetupSession>(Token{});
}

void ProximitySetupSession::setDelegate(std::weak_ptr<ProximitySetupSessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void ProximitySetupSession::setMessageSession(ipc::SecretDictionary messageSession) {
    std::lock_guard lock(mutex_);
    messageSession_ = std::move(messageSession);
}

void ProximitySetupSession::activate() {
    {
        std::lock_guard lock(mutex_);
        if (invalidated_ || messageSession_.values().empty()) return;
    }
    // A weak reference, so a queued report does not keep a released session alive.
    std::weak_ptr<ProximitySetupSession> weak = shared_from_this();
    queue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<ProximitySetupSessionDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            // Checked again because invalidate() may have run between activate() and this block.
            if (self->invalidated_) return;
            delegate = self->delegate_.lock();
        }
        // Called with the mutex released: the delegate may call sendInformationRequest(), which
        // locks the same non-recursive mutex and would deadlock.
        if (delegate) delegate->proximitySetupSessionDidBecomeReady(self);
    });
}

// The flag is only stored and returned; activation and requests do not depend on it.
void ProximitySetupSession::setConnected(bool connected) {
    std::lock_guard lock(mutex_);
    connected_ = connected;
}

bool ProximitySetupSession::isConnected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

std::optional<ProximityInformation> ProximitySetupSession::sendInformationRequest() {
    std::lock_guard lock(mutex_);
    if (invalidated_) return std::nullopt;
    return messageSessionInformation(messageSession_);
}

void ProximitySetupSession::invalidate() {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    messageSession_ = {};
}

}  // namespace platform::proximity
