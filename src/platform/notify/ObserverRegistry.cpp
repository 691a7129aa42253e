/*
 * Keeps the observers in insertion order behind one mutex and hands out matching ones as a copied
 * list, so no handler runs under the lock.
 */
#include "platform/notify/ObserverRegistry.h"

#include <algorithm>

namespace platform::detail {

void ObserverRegistry::add(std::shared_ptr<Observer> observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

void ObserverRegistry::remove(const std::shared_ptr<Observer>& observer) {
    observer->active.store(false, std::memory_order_release);
    // Declared before the lock, so it is destroyed after the unlock: a handler may own a token
    // whose release calls remove() again.
    std::shared_ptr<Observer> removed;  // its handler is released outside the lock
    std::lock_guard lock(mutex_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    // Already removed; a repeated call is harmless.
    if (it == observers_.end())
        return;
    removed = std::move(*it);
    observers_.erase(it);
}

std::vector<std::shared_ptr<ObserverRegistry::Observer>> ObserverRegistry::observersOf(
    const Notification& notification) const {
    std::vector<std::shared_ptr<Observer>> matching;
    std::lock_guard lock(mutex_);
    for (const auto& observer : observers_)
        if (observer->observes(notification))
            matching.push_back(observer);
    return matching;
}

}  // namespace platform::detail
