#pragma once
// Keeps every pending timer and delayed call of the process in due-time order
// and hands each to its queue when it falls due.
//
// Entries on the steady clock are handed over by one background thread
// (started with the first such entry) and by RunLoop turns. Entries on a
// ManualClock are handed over only by ManualClock::advanceTo, so with a
// manual clock nothing happens until a test moves time. Work is never run
// here: an entry's due() only queues it.

#include "platform/dispatch/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace platform::detail {

class TimerScheduler {
public:
    class Work {
    public:
        virtual ~Work() = default;
        // Called without the scheduler's lock held; queues the work.
        virtual void due(TimePoint deadline) = 0;
        // The entry went with its manual clock and will never fall due.
        virtual void abandoned() {}
    };
    struct Due {
        TimePoint deadline;
        std::shared_ptr<Work> work;
    };
    using Id = std::uint64_t;

    static TimerScheduler& shared();

    Id schedule(const Clock& clock, TimePoint deadline, std::shared_ptr<Work> work);
    void cancel(Id id);
    std::optional<TimePoint> nextDeadline(const Clock& clock) const;
    // Removes and returns the earliest entry of `clock` due at or before
    // `upTo`; entries due at the same time come out in the order scheduled.
    std::optional<Due> takeNextDue(const Clock& clock, TimePoint upTo);
    // Hands over every steady-clock entry already due.
    void fireDueRealTimers();
    void dropClock(const Clock& clock);

private:
    // (clock, due time, id). Every non-manual clock is the steady clock and
    // shares the clock key 0.
    using Key = std::tuple<std::uintptr_t, TimePoint::rep, Id>;

    TimerScheduler() = default;
    static std::uintptr_t clockKey(const Clock& clock);
    std::map<Key, std::shared_ptr<Work>>::const_iterator firstOf(std::uintptr_t clock) const;
    std::optional<Due> take(std::uintptr_t clock, TimePoint upTo);
    void startRealTimeThreadLocked();
    void runRealTimeThread();
    void stop();

    mutable std::mutex mutex_;
    std::condition_variable realTimeChanged_;
    std::map<Key, std::shared_ptr<Work>> entries_;
    std::unordered_map<Id, Key> keys_;
    Id nextId_ = 1;
    bool threadStarted_ = false;
    bool stopping_ = false;
};

}  // namespace platform::detail
