#include "platform/dispatch/ScheduledTimer.h"

#include "platform/dispatch/TimeArithmetic.h"

#include <algorithm>

namespace platform::detail {
namespace {

// A repeating timer waits at least this long between fires, so a zero
// interval cannot make an advance of the clock loop forever.
constexpr Duration kMinimumRepeatInterval = std::chrono::microseconds(100);

}  // namespace

ScheduledTimer::ScheduledTimer(const Clock& clock, Duration interval, bool repeats, Fire fire, QueuePtr queue)
    : clock_(clock),
      interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, Duration::zero())),
      repeats_(repeats),
      queue_(queue ? std::move(queue) : DispatchQueue::main()),
      fire_(std::make_shared<Fire>(std::move(fire))) {}

std::shared_ptr<Timer> ScheduledTimer::start(Duration interval, bool repeats, Fire fire, QueuePtr queue) {
    const Clock& clock = Clock::current();
    auto timer = std::make_shared<ScheduledTimer>(clock, interval, repeats, std::move(fire), std::move(queue));
    if (timer->interval_ == Duration::zero()) {
        timer->due(clock.now());
        return timer;
    }
    std::lock_guard lock(timer->mutex_);
    timer->id_ = TimerScheduler::shared().schedule(clock, addClamped(clock.now(), timer->interval_), timer);
    return timer;
}

void ScheduledTimer::invalidate() {
    std::shared_ptr<Fire> dropped;  // released outside the lock
    TimerScheduler::Id id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        valid_ = false;
        dropped = std::move(fire_);
        id = id_;
    }
    if (id != 0)
        TimerScheduler::shared().cancel(id);
}

bool ScheduledTimer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void ScheduledTimer::due(TimePoint deadline) {
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        if (repeats_)
            id_ = TimerScheduler::shared().schedule(clock_, nextDeadlineAfter(deadline), shared_from_this());
    }
    queue_->async([self = shared_from_this()] { self->fireOnQueue(); });
}

// The next fire after `deadline`; fires missed while the process could not
// keep up are skipped rather than delivered in a burst.
TimePoint ScheduledTimer::nextDeadlineAfter(TimePoint deadline) const {
    TimePoint next = addClamped(deadline, interval_);
    const TimePoint now = clock_.now();
    if (next <= now)
        next += interval_ * ((now - next) / interval_ + 1);
    return next;
}

void ScheduledTimer::fireOnQueue() {
    std::shared_ptr<Fire> fire;
    {
        std::lock_guard lock(mutex_);
        if (!valid_)
            return;
        fire = fire_;
        if (!repeats_) {
            valid_ = false;
            fire_.reset();
        }
    }
    if (fire && *fire)
        (*fire)(*this);
}

}  // namespace platform::detail
