#pragma once
// The update check's completion, signalled once per process, with waits
// bounded on the process clock (so tests move a manual clock). Like a
// counting semaphore that starts at zero: the one signal wakes the longest
// waiter, or the first one to come if nobody waits yet; every other waiter
// runs into its own bound. Any thread.

#include "platform/dispatch/Clock.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {
class BoundedWait;
}

class UpdateCheckCompletion {
public:
    void signal();
    // True when the signal woke this waiter, false when `bound` passed first.
    bool waitFor(platform::Duration bound);
    // Waiters blocked now (tests wait for a waiter to be in place).
    std::size_t waiting() const;

private:
    mutable std::mutex mutex_;
    bool pending_ = false;
    std::deque<std::shared_ptr<platform::BoundedWait>> waiters_;
};
