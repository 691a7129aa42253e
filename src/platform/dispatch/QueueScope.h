#pragma once
// Marks, for the current thread, the queue whose task it is running, so that
// DispatchQueue::current() can answer and sync() can see a deadlock coming.
//
// A task run by sync() also carries the queues that wait for it: a serial
// queue whose task is blocked in sync() cannot run another task until that
// sync returns, so a sync back onto it from anywhere down the chain would
// never finish.

#include <memory>
#include <vector>

namespace platform {
class DispatchQueue;
}

namespace platform::detail {

using WaitingQueues = std::shared_ptr<const std::vector<const DispatchQueue*>>;

class QueueScope {
public:
    explicit QueueScope(DispatchQueue* queue, WaitingQueues waiting = nullptr);
    ~QueueScope();
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;

    static DispatchQueue* current();
    // The queues blocked until the current task ends (empty outside sync()).
    static const WaitingQueues& waiting();

private:
    DispatchQueue* previous_;
    WaitingQueues previousWaiting_;
};

}  // namespace platform::detail
