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
    {
        std::lock_guard lock(mutex_);
        if (value_ > 0) {
            --value_;
            return;
        }
    }
    // Blocked anyway: the main thread's spare-time work goes first, and
    // work that becomes ready meanwhile runs in the rest of the wait. The
    // wait takes nudges before it first looks, so none is missed.
    bool nudged = false;
    const SpareTime::Wakeable wakeable([this, &nudged] {
        std::lock_guard lock(mutex_);
        nudged = true;
        cv_.notify_all();
    });
    SpareTime::runReady();
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return value_ > 0 || nudged; });
        if (value_ > 0) break;
        nudged = false;
        lock.unlock();
        SpareTime::runReady();
        lock.lock();
    }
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
