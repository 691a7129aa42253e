/*
 * Passes a task from the timer scheduler to its queue and then runs it, with a cancellation check
 * just before the run. The scheduler calls due(), which queues run(); run() moves the task out
 * under the mutex and calls it unlocked. cancel() marks the call and drops the task.
 */
#include "platform/dispatch/ScheduledCall.h"

#include "platform/dispatch/TimeArithmetic.h"

namespace platform::detail {

std::shared_ptr<DelayedCall> ScheduledCall::start(QueuePtr queue, Duration delay, DispatchQueue::Task task) {
    auto call = std::make_shared<ScheduledCall>(std::move(queue), std::move(task));
    if (delay <= Duration::zero()) {
        // Skips the scheduler, so id_ stays 0 and cancel() has no timer to remove; run() still
        // honours a cancellation.
        call->due(TimePoint{});
        return call;
    }
    const Clock& clock = Clock::current();
    // Held until id_ is stored, so a cancel() from another thread meanwhile waits and then reads
    // the real id, not 0.
    std::lock_guard lock(call->mutex_);
    call->id_ = TimerScheduler::shared().schedule(clock, detail::addClamped(clock.now(), delay), call);
    return call;
}

void ScheduledCall::cancel() {
    DispatchQueue::Task dropped;  // its captures are released outside the lock
    TimerScheduler::Id id = 0;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        dropped = std::move(task_);
        id = id_;
    }
    if (id != 0)
        TimerScheduler::shared().cancel(id);
}

bool ScheduledCall::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void ScheduledCall::due(TimePoint) {
    queue_->async([self = shared_from_this()] { self->run(); });
}

void ScheduledCall::run() {
    DispatchQueue::Task task;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        task = std::move(task_);
    }
    if (task)
        task();
}

}  // namespace platform::detail
