#include "platform/dispatch/Sync.h"

#include "platform/dispatch/SpareTime.h"
#include "platform/dispatch/TimeArithmetic.h"

namespace platform {

void DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

void DispatchSemaphore::wait() {
    // Blocked anyway: the main thread's spare-time work goes first, and
    // work that becomes ready meanwhile runs in the rest of the wait.
    std::unique_lock lock(mutex_);
    SpareTime::block(lock, cv_, [this] { return value_ > 0; });
    --value_;
}

bool DispatchSemaphore::waitFor(Duration timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = detail::addClamped(std::chrono::steady_clock::now(), timeout);
    if (!cv_.wait_until(lock, deadline, [this] { return value_ > 0; }))
        return false;
    --value_;
    return true;
}

}  // namespace platform
