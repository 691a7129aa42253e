#pragma once
// The Timer behind Timer::schedule. The scheduler holds a valid timer, so a
// repeating timer fires until it is invalidated even if nobody keeps it; a
// one-shot timer becomes invalid as it fires.

#include "platform/dispatch/TimerScheduler.h"
#include "platform/dispatch/Timer.h"

#include <mutex>

namespace platform::detail {

class ScheduledTimer final : public Timer,
                             public TimerScheduler::Work,
                             public std::enable_shared_from_this<ScheduledTimer> {
public:
    using Fire = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> start(Duration interval, bool repeats, Fire fire, QueuePtr queue);

    ScheduledTimer(const Clock& clock, Duration interval, bool repeats, Fire fire, QueuePtr queue);

    void invalidate() override;
    bool isValid() const override;
    Duration interval() const override { return interval_; }

    void due(TimePoint deadline) override;
    void abandoned() override { invalidate(); }

private:
    void fireOnQueue();
    TimePoint nextDeadlineAfter(TimePoint deadline) const;

    const Clock& clock_;
    const Duration interval_;
    const bool repeats_;
    const QueuePtr queue_;
    mutable std::mutex mutex_;
    // Shared so that invalidate() from inside the handler does not destroy the
    // function while it runs.
    std::shared_ptr<Fire> fire_;
    TimerScheduler::Id id_ = 0;
    bool valid_ = true;
};

}  // namespace platform::detail
