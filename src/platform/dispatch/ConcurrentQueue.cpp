/*
 * Hands each task to the shared thread pool, keeping the queue alive and marking it as current
 * while the task runs.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include "platform/dispatch/QueueScope.h"
#include "platform/dispatch/ThreadPool.h"

namespace platform::detail {

void ConcurrentQueue::async(Task task) {
    ThreadPool::shared().submit([self = shared_from_this(), task = std::move(task)] {
        QueueScope scope(self.get());
        task();
    });
}

}  // namespace platform::detail
