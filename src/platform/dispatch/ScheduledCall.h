#pragma once
// A task queued once its delay has passed on the process clock, unless it is
// cancelled first. Cancelling after it was handed to its queue but before it
// ran still stops it.

#include "platform/dispatch/TimerScheduler.h"
#include "platform/dispatch/Timer.h"

#include <mutex>

namespace platform::detail {

class ScheduledCall final : public DelayedCall,
                            public TimerScheduler::Work,
                            public std::enable_shared_from_this<ScheduledCall> {
public:
    static std::shared_ptr<DelayedCall> start(QueuePtr queue, Duration delay, DispatchQueue::Task task);

    ScheduledCall(QueuePtr queue, DispatchQueue::Task task) : queue_(std::move(queue)), task_(std::move(task)) {}

    void cancel() override;
    bool isCancelled() const override;

    void due(TimePoint deadline) override;
    void abandoned() override { cancel(); }

private:
    void run();

    const QueuePtr queue_;
    mutable std::mutex mutex_;
    DispatchQueue::Task task_;
    TimerScheduler::Id id_ = 0;
    bool cancelled_ = false;
};

}  // namespace platform::detail
