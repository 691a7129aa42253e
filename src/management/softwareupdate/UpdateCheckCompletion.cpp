/*
 * Passes a signal to one waiter. The mutex guards the queue and the pending flag, while each
 * waiter blocks on its own BoundedWait outside it.
 */
#include "management/softwareupdate/UpdateCheckCompletion.h"

#include "platform/dispatch/BoundedWait.h"

#include <algorithm>

void UpdateCheckCompletion::signal() {
    std::shared_ptr<platform::BoundedWait> woken;
    {
        std::lock_guard lock(mutex_);
        // A waiter whose bound has passed can no longer take the signal.
        while (!waiters_.empty() && !woken) {
            auto first = std::move(waiters_.front());
            waiters_.pop_front();
            if (first->claim()) woken = std::move(first);
        }
        // This is a flag and not a count, so several signals with nobody waiting are remembered as
        // one.
        if (!woken) pending_ = true;
    }
    if (woken) woken->signal();
}

bool UpdateCheckCompletion::waitFor(platform::Duration bound) {
    auto wait = platform::BoundedWait::make(bound);
    {
        std::lock_guard lock(mutex_);
        if (pending_) {
            pending_ = false;
            return true;
        }
        waiters_.push_back(wait);
    }
    // Waiting happens without the mutex, since signal() needs it to reach the queue.
    const bool woken = wait->wait();
    std::lock_guard lock(mutex_);
    // A waiter that timed out may still be queued and has to take itself out; if signal() already
    // removed it, this finds nothing.
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), wait), waiters_.end());
    return woken;
}

std::size_t UpdateCheckCompletion::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}
