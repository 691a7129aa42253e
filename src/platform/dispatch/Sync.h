#pragma once
// Groups, semaphores, once-per-process guards and the exactly-once check of
// completion handlers.

#include "platform/dispatch/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Counts work in flight. enter() before starting a piece of work, leave()
// when it ends (from any thread); notify() and wait() learn when none is left.
// A group can be reused after it reached zero.
class DispatchGroup {
public:
    void enter();
    // More leave() than enter() fails a debug assertion.
    void leave();
    // Runs `task` on `queue` (the main queue when null) when the count reaches
    // zero (at once if it is).
    void notify(QueuePtr queue, DispatchQueue::Task task);
    // Waits until the count is zero; with a time-out, false when it passed.
    // Real time: the wait is for work on real threads.
    void wait();
    bool waitFor(Duration timeout);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<std::pair<QueuePtr, DispatchQueue::Task>> notifications_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0) : value_(value) {}
    void signal();
    // On the main thread, a wait that must block first runs the ready work
    // of SpareTime.
    void wait();
    // False when the time-out passed first. Real time: used for waits on real
    // events (a bus reply, a process), never for timers.
    bool waitFor(Duration timeout);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

// Decides once per process; a concurrent second caller waits for the first
// answer and gets it. When `compute` throws, the exception reaches its caller
// and the next caller (a waiting one included) computes again.
template <typename T>
class Once {
public:
    template <typename F>
    const T& get(F&& compute) {
        if (ready_.load(std::memory_order_acquire))
            return *value_;
        // Later callers wait here while the first computes.
        std::lock_guard lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            value_.emplace(std::forward<F>(compute)());
            ready_.store(true, std::memory_order_release);
        }
        return *value_;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    std::optional<T> value_;
};

// Wraps a completion handler so that debug builds fail an assertion when it is
// called twice, and (optionally) when it is destroyed without being called.
// Release builds return the handler unchanged; an empty handler stays empty.
template <typename... Args>
std::function<void(Args...)> onceOnly(std::function<void(Args...)> handler, const char* what,
                                      bool mustBeCalled = false);

// The same for a lambda or other callable with one call signature.
template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, decltype(std::function(std::declval<F>()))>)
auto onceOnly(F&& handler, const char* what, bool mustBeCalled = false);

}  // namespace platform

#include "platform/dispatch/OnceOnly.inl"
