/*
 * Ends an observation by clearing its active flag, then taking it out of the registry if that
 * still exists.
 */
#include "platform/notify/NotificationToken.h"

#include "platform/notify/ObserverRegistry.h"

namespace platform {

NotificationToken::NotificationToken(std::weak_ptr<detail::ObserverRegistry> registry,
                                     std::shared_ptr<detail::Observation> observer)
    : registry_(std::move(registry)), observer_(std::move(observer)) {}

NotificationToken::~NotificationToken() {
    reset();
}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        // Ends the current observation first; just overwriting the pointers would leave its
        // observer registered with no token to remove it.
        reset();
        registry_ = std::move(other.registry_);
        observer_ = std::move(other.observer_);
    }
    return *this;
}

void NotificationToken::reset() {
    if (!observer_)
        return;
    observer_->active.store(false, std::memory_order_release);
    // Once the registry is gone, the cleared flag alone stops queued deliveries.
    if (auto registry = registry_.lock())
        registry->remove(observer_);
    observer_.reset();
    registry_.reset();
}

}  // namespace platform
