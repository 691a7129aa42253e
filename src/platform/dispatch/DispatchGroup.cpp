/*
 * Counts outstanding work and, when the count falls back to zero, wakes blocked waiters and queues
 * the stored notifications. One mutex guards the count and the list. Call enter() before the work
 * it covers can call leave(), or the count may reach zero early.
 */
#include "platform/dispatch/Sync.h"

#include "platform/dispatch/Assert.h"
#include "platform/dispatch/TimeArithmetic.h"

namespace platform {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<QueuePtr, DispatchQueue::Task>> due;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) {
#ifndef NDEBUG
            detail::dispatchAssertionFailed("DispatchGroup::leave() without a matching enter()");
#else
            return;
#endif
        }
        if (--count_ > 0)
            return;
        // The swap empties the list, so a later round of enter() and leave() does not queue these
        // again. They are queued after the unlock.
        due.swap(notifications_);
        cv_.notify_all();
    }
    for (auto& [queue, task] : due)
        queue->async(std::move(task));
}

void DispatchGroup::notify(QueuePtr queue, DispatchQueue::Task task) {
    if (!queue)
        queue = DispatchQueue::main();
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(std::move(queue), std::move(task));
            return;
        }
    }
    queue->async(std::move(task));
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return count_ == 0; });
}

bool DispatchGroup::waitFor(Duration timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = detail::addClamped(std::chrono::steady_clock::now(), timeout);
    return cv_.wait_until(lock, deadline, [this] { return count_ == 0; });
}

}  // namespace platform
