#pragma once
// The worker threads behind every queue except the main one.
//
// A worker is started whenever a job is waiting and no idle worker is left to
// take it, so a task that blocks (waiting on a semaphore for a reply that
// another queue produces) never starves the queue it waits for. Workers idle
// for a while end. The pool is never destroyed; at exit it stops handing out
// jobs, idle workers end, and a worker in the middle of a task ends after it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::detail {

class ThreadPool {
public:
    using Job = std::function<void()>;

    static ThreadPool& shared();

    void submit(Job job);
    // True once the process is exiting: long-running drains give up early.
    bool isStopping() const { return stopping_.load(std::memory_order_acquire); }

private:
    ThreadPool() = default;
    void work();
    void stop();

    std::mutex mutex_;
    std::condition_variable jobArrived_;
    std::deque<Job> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace platform::detail
