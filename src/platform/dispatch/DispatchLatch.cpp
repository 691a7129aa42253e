/*
 * Sets a flag under the mutex and wakes all waiters; a wait tests the flag first, so one that
 * begins after signal() returns true without blocking.
 */
#include "platform/dispatch/DispatchLatch.h"

#include "platform/dispatch/TimeArithmetic.h"

namespace platform {

void DispatchLatch::signal() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
}

bool DispatchLatch::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool DispatchLatch::waitFor(Duration timeout) const {
    std::unique_lock lock(mutex_);
    const auto deadline = detail::addClamped(std::chrono::steady_clock::now(), timeout);
    return cv_.wait_until(lock, deadline, [this] { return open_; });
}

}  // namespace platform
