#include "platform/dispatch/ThreadPool.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::detail {
namespace {

// Far above what the program runs at once; a bound so that a runaway of
// blocked tasks ends in a visible hang rather than exhausting the machine.
constexpr std::size_t kMaxThreads = 256;
constexpr auto kIdleLifetime = std::chrono::seconds(10);

}  // namespace

ThreadPool& ThreadPool::shared() {
    static ThreadPool* const pool = [] {
        auto* p = new ThreadPool;  // never destroyed: workers use it until exit
        std::atexit([] { shared().stop(); });
        return p;
    }();
    return *pool;
}

void ThreadPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_.load(std::memory_order_relaxed))
            return;
        jobs_.push_back(std::move(job));
        // Each waiting job needs an idle worker of its own; idle_ counts
        // workers that were woken but have not taken their job yet too.
        if (jobs_.size() <= idle_ || threads_ >= kMaxThreads) {
            jobArrived_.notify_one();
            return;
        }
        ++threads_;
    }
    // Made outside the lock: making a thread can take milliseconds while
    // other threads fault memory in, and every submitter and worker would
    // wait that long for the queue.
    try {
        std::thread([this] { work(); }).detach();
    } catch (...) {
        std::lock_guard lock(mutex_);
        --threads_;
        throw;
    }
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (jobs_.empty() && !stopping_.load(std::memory_order_relaxed)) {
            ++idle_;
            const bool woken = jobArrived_.wait_for(lock, kIdleLifetime) == std::cv_status::no_timeout;
            --idle_;
            if (!woken && jobs_.empty()) {
                --threads_;
                return;
            }
        }
        if (stopping_.load(std::memory_order_relaxed)) {
            --threads_;
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // release what the task captured before waiting again
        lock.lock();
    }
}

void ThreadPool::stop() {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    jobArrived_.notify_all();
}

}  // namespace platform::detail
