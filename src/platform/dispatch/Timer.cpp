/*
 * Hands the interval, repeat flag, callback and queue on to ScheduledTimer::start and returns its
 * result as a Timer.
 */
#include "platform/dispatch/Timer.h"

#include "platform/dispatch/ScheduledTimer.h"

namespace platform {

std::shared_ptr<Timer> Timer::schedule(Duration interval, bool repeats, std::function<void(Timer&)> fire,
                                       QueuePtr queue) {
    return detail::ScheduledTimer::start(interval, repeats, std::move(fire), std::move(queue));
}

}  // namespace platform
