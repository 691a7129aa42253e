#include "platform/dispatch/SpareTime.h"

#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Entry {
    std::function<bool()> ready;
    std::function<void()> task;
};

struct Pending {
    std::mutex mutex;
    std::vector<Entry> entries;
    // The main thread's innermost blocked wait, if any.
    SpareTime::Wakeable* blocked = nullptr;
};

Pending& pending() {
    static Pending instance;
    return instance;
}

}  // namespace

void SpareTime::add(std::function<bool()> ready, std::function<void()> task) {
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    p.entries.push_back({std::move(ready), std::move(task)});
}

std::size_t SpareTime::runReady() {
    if (!RunLoop::isMainThread())
        return 0;
    auto& p = pending();
    std::vector<Entry> due;
    {
        std::lock_guard lock(p.mutex);
        if (p.entries.empty())
            return 0;
        std::vector<Entry> later;
        for (auto& entry : p.entries)
            (entry.ready() ? due : later).push_back(std::move(entry));
        p.entries = std::move(later);
    }
    // Outside the lock: a task may hand in more.
    for (auto& entry : due)
        entry.task();
    return due.size();
}

bool SpareTime::runNext() {
    if (!RunLoop::isMainThread())
        return false;
    auto& p = pending();
    Entry next;
    {
        std::lock_guard lock(p.mutex);
        auto ready = std::find_if(p.entries.begin(), p.entries.end(), [](Entry& entry) { return entry.ready(); });
        if (ready == p.entries.end())
            return false;
        next = std::move(*ready);
        p.entries.erase(ready);
    }
    // Outside the lock: a task may hand in more.
    next.task();
    return true;
}

void SpareTime::block(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                      const std::function<bool()>& done) {
    if (done())
        return;
    if (!RunLoop::isMainThread()) {
        changed.wait(lock, done);
        return;
    }
    // The first look runs the work that is ready already.
    bool nudged = true;
    std::mutex& mutex = *lock.mutex();
    // Registered and removed without the wait's lock: nudge() takes
    // SpareTime's lock, then the wait's.
    lock.unlock();
    {
        const Wakeable wakeable([&] {
            std::lock_guard woken(mutex);
            nudged = true;
            changed.notify_all();
        });
        lock.lock();
        while (!done()) {
            if (!nudged) {
                changed.wait(lock, [&] { return nudged || done(); });
                continue;
            }
            // Cleared before the look, so a nudge during it is kept.
            nudged = false;
            lock.unlock();
            const bool ran = runNext();
            lock.lock();
            // More may be ready.
            if (ran) nudged = true;
        }
        lock.unlock();
    }
    lock.lock();
}

void SpareTime::nudge() {
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    if (p.blocked && !p.entries.empty()) p.blocked->wake_();
}

SpareTime::Wakeable::Wakeable(std::function<void()> wake) : wake_(std::move(wake)) {
    if (!RunLoop::isMainThread()) return;
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    outer_ = std::exchange(p.blocked, this);
    registered_ = true;
}

SpareTime::Wakeable::~Wakeable() {
    if (!registered_) return;
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    p.blocked = outer_;
}

}  // namespace platform
