/*
 * Holds pending work in a map sorted by clock, due time and id, with a second map from id to key
 * so that a cancel can find its entry. Both maps change together under one mutex. An entry leaves
 * them before its work is called, and the call comes after unlocking, so work falls due at most
 * once and may schedule or cancel in turn.
 */
#include "platform/dispatch/TimerScheduler.h"

#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace platform::detail {

TimerScheduler& TimerScheduler::shared() {
    // Never destroyed: timers may be scheduled and handed over from any thread
    // until the process ends. At exit the background thread is told to stop.
    static TimerScheduler* const scheduler = [] {
        auto* s = new TimerScheduler;
        std::atexit([] { shared().stop(); });
        return s;
    }();
    return *scheduler;
}

std::uintptr_t TimerScheduler::clockKey(const Clock& clock) {
    return clock.isManual() ? reinterpret_cast<std::uintptr_t>(&clock) : 0;
}

std::map<TimerScheduler::Key, std::shared_ptr<TimerScheduler::Work>>::const_iterator TimerScheduler::firstOf(
    std::uintptr_t clock) const {
    // Ids start at 1, so this key sorts before every entry of the clock. With entries (0, 50, 3)
    // and (8, 10, 4), clock 0 finds the first; without that one the search lands on clock 8's
    // entry, which the next test turns into end().
    auto it = entries_.lower_bound(Key{clock, std::numeric_limits<TimePoint::rep>::min(), 0});
    if (it != entries_.end() && std::get<0>(it->first) != clock)
        return entries_.end();
    return it;
}

TimerScheduler::Id TimerScheduler::schedule(const Clock& clock, TimePoint deadline, std::shared_ptr<Work> work) {
    std::lock_guard lock(mutex_);
    const Id id = nextId_++;
    const Key key{clockKey(clock), deadline.time_since_epoch().count(), id};
    entries_.emplace(key, std::move(work));
    keys_.emplace(id, key);
    if (std::get<0>(key) == 0) {
        startRealTimeThreadLocked();
        // The new entry may be due before the one the thread sleeps for: asleep until 500, it must
        // wake to see one due at 200.
        realTimeChanged_.notify_one();
    }
    return id;
}

void TimerScheduler::cancel(Id id) {
    std::shared_ptr<Work> removed;  // released after the lock
    std::lock_guard lock(mutex_);
    // An id that was already taken, dropped or cancelled is not found, and its work may still be
    // on its way to due().
    auto k = keys_.find(id);
    if (k == keys_.end())
        return;
    auto e = entries_.find(k->second);
    removed = std::move(e->second);
    entries_.erase(e);
    keys_.erase(k);
}

std::optional<TimePoint> TimerScheduler::nextDeadline(const Clock& clock) const {
    std::lock_guard lock(mutex_);
    auto it = firstOf(clockKey(clock));
    if (it == entries_.end())
        return std::nullopt;
    return TimePoint(Duration(std::get<1>(it->first)));
}

std::optional<TimerScheduler::Due> TimerScheduler::takeNextDue(const Clock& clock, TimePoint upTo) {
    return take(clockKey(clock), upTo);
}

std::optional<TimerScheduler::Due> TimerScheduler::take(std::uintptr_t clock, TimePoint upTo) {
    std::lock_guard lock(mutex_);
    auto it = firstOf(clock);
    if (it == entries_.end() || std::get<1>(it->first) > upTo.time_since_epoch().count())
        return std::nullopt;
    Due due{TimePoint(Duration(std::get<1>(it->first))), it->second};
    keys_.erase(std::get<2>(it->first));
    entries_.erase(it);
    return due;
}

void TimerScheduler::fireDueRealTimers() {
    // The time is read again on each pass, so entries that fall due during the loop go too.
    while (auto due = take(0, std::chrono::steady_clock::now()))
        due->work->due(due->deadline);
}

void TimerScheduler::dropClock(const Clock& clock) {
    std::vector<std::shared_ptr<Work>> dropped;
    {
        std::lock_guard lock(mutex_);
        const auto key = clockKey(clock);
        for (auto it = firstOf(key); it != entries_.end() && std::get<0>(it->first) == key;) {
            dropped.push_back(it->second);
            keys_.erase(std::get<2>(it->first));
            it = entries_.erase(it);
        }
    }
    for (auto& work : dropped)
        work->abandoned();
}

void TimerScheduler::startRealTimeThreadLocked() {
    if (threadStarted_ || stopping_)
        return;
    threadStarted_ = true;
    // Detached: the scheduler outlives it, and at exit stop() ends its loop.
    std::thread([this] { runRealTimeThread(); }).detach();
}

void TimerScheduler::runRealTimeThread() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto it = firstOf(0);
        if (it == entries_.end()) {
            realTimeChanged_.wait(lock);
            continue;
        }
        const TimePoint deadline{Duration(std::get<1>(it->first))};
        if (std::chrono::steady_clock::now() < deadline) {
            // Ends at the deadline, on a notify or for no reason, so the loop looks up the first
            // entry afresh; this one may have been cancelled meanwhile.
            realTimeChanged_.wait_until(lock, deadline);
            continue;
        }
        auto work = it->second;
        keys_.erase(std::get<2>(it->first));
        entries_.erase(it);
        lock.unlock();
        work->due(deadline);
        // Released before locking again: if this is the last reference, a destructor that calls
        // cancel() would otherwise block on the mutex this thread holds.
        work.reset();
        lock.lock();
    }
}

void TimerScheduler::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    realTimeChanged_.notify_all();
}

}  // namespace platform::detail
