#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/QueueScope.h"
#include "platform/dispatch/ThreadPool.h"

namespace platform::detail {
namespace {

// Tasks run per turn on a worker before the queue goes to the back of the
// pool, so a busy queue does not keep a worker from the others.
constexpr int kTasksPerTurn = 64;

}  // namespace

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (draining_)
            return;
        draining_ = true;
    }
    ThreadPool::shared().submit(
        [self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drain(); });
}

void SerialQueue::drain() {
    auto& pool = ThreadPool::shared();
    for (int n = 0; n < kTasksPerTurn; ++n) {
        if (pool.isStopping())
            return;
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                draining_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        QueueScope scope(this);
        task();
    }
    pool.submit([self = std::static_pointer_cast<SerialQueue>(shared_from_this())] { self->drain(); });
}

}  // namespace platform::detail
