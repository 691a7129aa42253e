#pragma once
// The clock every timer and delayed call of the process runs on. In the
// product it is the steady clock; tests install a ManualClock and move time
// themselves (through RunLoop::runFor or ManualClock::advance), so no test
// sleeps.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual bool isManual() const { return false; }

    // The process clock: the steady clock unless a test installed another.
    // The reference stays valid for the life of the process, even after
    // another clock is installed, so a thread that read it never dangles.
    static Clock& current();
    // Installs a clock for the process; nullptr restores the steady clock.
    // Timers and delayed calls still pending on a replaced manual clock are
    // dropped: nothing can move that clock for them any more.
    static void install(std::shared_ptr<Clock> clock);
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Time moves only when a test advances it. Advancing hands every timer and
// delayed call that falls due to its queue, in time order, before it returns;
// while each one is handed over, now() reads that one's due time.
class ManualClock final : public Clock {
public:
    TimePoint now() const override;
    bool isManual() const override { return true; }
    void advance(Duration d);
    // Moves to `t` (never backwards), firing what falls due on the way.
    void advanceTo(TimePoint t);

private:
    void moveTo(TimePoint t);

    std::atomic<Duration::rep> elapsed_{0};
    // One advance at a time, so due timers are handed over strictly in order.
    std::mutex advancing_;
};

}  // namespace platform
