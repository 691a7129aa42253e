#include "platform/dispatch/Clock.h"

#include "platform/dispatch/TimeArithmetic.h"
#include "platform/dispatch/TimerScheduler.h"

#include <vector>

namespace platform {
namespace {

// The installed clock. Replaced clocks are kept, never freed, because
// Clock::current() hands out plain references that another thread may still
// hold; a test run installs a few hundred small clocks at most.
struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> installed;
    std::vector<std::shared_ptr<Clock>> retired;
    std::atomic<Clock*> current{nullptr};
};

ClockSlot& slot() {
    static auto* const s = new ClockSlot;  // never destroyed: used until exit
    return *s;
}

Clock& steadyClock() {
    static auto* const c = new SteadyClock;
    return *c;
}

}  // namespace

Clock& Clock::current() {
    Clock* c = slot().current.load(std::memory_order_acquire);
    return c ? *c : steadyClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    auto& s = slot();
    std::shared_ptr<Clock> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.installed);
        s.installed = clock;
        s.current.store(clock.get(), std::memory_order_release);
        if (old)
            s.retired.push_back(old);
    }
    if (old && old != clock && old->isManual())
        detail::TimerScheduler::shared().dropClock(*old);
}

TimePoint ManualClock::now() const {
    return TimePoint(Duration(elapsed_.load(std::memory_order_acquire)));
}

void ManualClock::advance(Duration d) {
    if (d > Duration::zero())
        advanceTo(detail::addClamped(now(), d));
}

void ManualClock::advanceTo(TimePoint target) {
    std::lock_guard lock(advancing_);
    auto& scheduler = detail::TimerScheduler::shared();
    while (auto due = scheduler.takeNextDue(*this, target)) {
        moveTo(due->deadline);
        due->work->due(due->deadline);
    }
    moveTo(target);
}

void ManualClock::moveTo(TimePoint t) {
    if (t > now())
        elapsed_.store(t.time_since_epoch().count(), std::memory_order_release);
}

}  // namespace platform
