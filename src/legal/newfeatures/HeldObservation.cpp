#include "legal/newfeatures/HeldObservation.h"

void HeldObservation::start(const Register& registerObserver) {
    std::optional<platform::NotificationToken> replaced;
    std::lock_guard lock(mutex_);
    replaced.swap(token_);
    // A delivery on another thread may already be running; its end() waits
    // here until the token is kept.
    token_.emplace(registerObserver());
}

void HeldObservation::end() {
    std::optional<platform::NotificationToken> ended;
    {
        std::lock_guard lock(mutex_);
        ended.swap(token_);
    }
    // The observer is removed when `ended` goes, outside the lock.
}

bool HeldObservation::isHeld() const {
    std::lock_guard lock(mutex_);
    return token_.has_value();
}
