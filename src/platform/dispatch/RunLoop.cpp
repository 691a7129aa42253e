/*
 * Keeps the main queue's tasks in one mutex-guarded deque, which any thread fills through post()
 * and the main thread empties in runUntilIdle(). run(), runFor() and runUntil() alternate that
 * drain with waitForWork(), which blocks on a condition variable or in the presenter's wait hook.
 * With a manual clock, runFor() and runUntil() move the clock forward instead of waiting. Tasks
 * and hooks are called with the mutex released, so they can post, stop or start a nested loop.
 */
#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/Assert.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueScope.h"
#include "platform/dispatch/TimeArithmetic.h"
#include "platform/dispatch/TimerScheduler.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::atomic<std::thread::id>& mainThreadId() {
    // A default-constructed id means that no thread has been claimed yet.
    static std::atomic<std::thread::id> id;
    return id;
}

}  // namespace

struct RunLoop::State {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::deque<std::function<void()>> tasks;
    // The stop flag of each active run(), innermost last.
    std::vector<bool*> levels;
    std::shared_ptr<const std::function<void()>> wake;
    std::shared_ptr<const std::function<void(Duration)>> wait;
    DispatchQueue* mainQueue = nullptr;
};

RunLoop::RunLoop() : state_(std::make_unique<State>()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::instance() {
    // Never destroyed: other threads queue main-queue work until exit.
    static RunLoop* const loop = new RunLoop;
    return *loop;
}

RunLoop& RunLoop::main() {
    std::thread::id unset;
    // Succeeds only while the id is unset, so a later call from another thread leaves the first
    // claim in place.
    mainThreadId().compare_exchange_strong(unset, std::this_thread::get_id());
    return instance();
}

bool RunLoop::isMainThread() {
    const auto id = mainThreadId().load();
    // On Linux the initial thread's id equals the process id, which gives an answer before any
    // thread is claimed.
    if (id == std::thread::id())
        return ::gettid() == ::getpid();
    return id == std::this_thread::get_id();
}

void RunLoop::designateMainThread() {
    mainThreadId().store(std::this_thread::get_id());
}

std::size_t RunLoop::runUntilIdle() {
    assertMainThread("RunLoop::runUntilIdle");
    auto& s = *state_;
    if (!s.mainQueue)
        s.mainQueue = DispatchQueue::main().get();
    detail::TimerScheduler::shared().fireDueRealTimers();
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(s.mutex);
            if (s.tasks.empty())
                return ran;
            // The task leaves the deque before it runs, so a nested loop started inside it
            // continues with the next task and does not run this one again.
            task = std::move(s.tasks.front());
            s.tasks.pop_front();
        }
        detail::QueueScope scope(s.mainQueue);
        task();
        ++ran;
    }
}

void RunLoop::runFor(Duration d) {
    Clock& clock = Clock::current();
    if (clock.isManual()) {
        // The predicate never holds, so the clock covers the whole of `d`.
        runUntilManual([] { return false; }, d);
        return;
    }
    const TimePoint end = detail::addClamped(clock.now(), d);
    for (;;) {
        runUntilIdle();
        // A wait can end early, on new work or when the hook returns, so the time left is worked
        // out afresh in each round.
        const TimePoint now = clock.now();
        if (now >= end)
            return;
        waitForWork(end - now, nullptr);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
    Clock& clock = Clock::current();
    if (clock.isManual())
        return runUntilManual(done, timeout);
    const TimePoint end = detail::addClamped(clock.now(), timeout);
    for (;;) {
        runUntilIdle();
        // Tested before the time is, so even a zero timeout gets one drain and one test.
        if (done())
            return true;
        const TimePoint now = clock.now();
        if (now >= end)
            return false;
        waitForWork(end - now, nullptr);
    }
}

// Moves the manual clock from one due time to the next, draining the main
// queue at each, so work a timer queues runs at that timer's time.
bool RunLoop::runUntilManual(const std::function<bool()>& done, Duration timeout) {
    auto& clock = dynamic_cast<ManualClock&>(Clock::current());
    auto& scheduler = detail::TimerScheduler::shared();
    const TimePoint end = detail::addClamped(clock.now(), timeout);
    for (;;) {
        runUntilIdle();
        if (done())
            return true;
        const auto next = scheduler.nextDeadline(clock);
        // A deadline exactly at the end still counts. With the clock at 0 s, a timeout of 10 s and
        // a timer every 4 s, the clock stops at 4 and 8; the next deadline, 12, ends the loop and
        // the clock goes on to 10.
        if (!next || *next > end)
            break;
        clock.advanceTo(*next);
    }
    clock.advanceTo(end);
    runUntilIdle();
    return done();
}

void RunLoop::run() {
    assertMainThread("RunLoop::run");
    auto& s = *state_;
    bool stopped = false;
    {
        std::lock_guard lock(s.mutex);
        // stop() sets this local flag through the stored pointer, so the entry must be gone before
        // run() returns.
        s.levels.push_back(&stopped);
    }
    // Removes the entry on a normal return and also when a task throws. A nested run() ends before
    // the one around it, so the last entry is this call's own.
    struct Leave {
        State& s;
        ~Leave() {
            std::lock_guard lock(s.mutex);
            s.levels.pop_back();
        }
    } leave{s};
    for (;;) {
        runUntilIdle();
        {
            // Other threads write the flag under this mutex. The inner block releases it before
            // Leave locks it again on the way out.
            std::lock_guard lock(s.mutex);
            if (stopped)
                return;
        }
        waitForWork(Duration::max(), &stopped);
    }
}

void RunLoop::stop() {
    auto& s = *state_;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(s.mutex);
        if (s.levels.empty())
            return;
        *s.levels.back() = true;
        // Copied under the lock and called after it, so the hook can call back into the loop
        // without deadlocking.
        wake = s.wake;
    }
    s.workArrived.notify_all();
    if (wake && *wake)
        (*wake)();
}

void RunLoop::setWakeHandler(std::function<void()> wake) {
    // An empty function becomes a null pointer, which turns the hook off. Sharing the handler lets
    // a call already in progress finish after another thread replaces it.
    auto handler = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
    std::lock_guard lock(state_->mutex);
    state_->wake = std::move(handler);
}

void RunLoop::setWaitHandler(std::function<void(Duration maxWait)> wait) {
    auto handler = wait ? std::make_shared<const std::function<void(Duration)>>(std::move(wait)) : nullptr;
    std::lock_guard lock(state_->mutex);
    state_->wait = std::move(handler);
}

void RunLoop::post(std::function<void()> task) {
    auto& s = *state_;
    std::shared_ptr<const std::function<void()>> wake;
    bool wasEmpty = false;
    {
        std::lock_guard lock(s.mutex);
        // Read before the push: three posts to an empty queue with no drain in between see true,
        // false, false, and wake the loop once.
        wasEmpty = s.tasks.empty();
        s.tasks.push_back(std::move(task));
        if (wasEmpty)
            wake = s.wake;
    }
    // Someone waits only while the queue is empty, so only that change needs
    // to wake anyone.
    if (!wasEmpty)
        return;
    s.workArrived.notify_all();
    if (wake && *wake)
        (*wake)();
}

// Waits for a queued task, for `stopped` to be set, or for `maxWait` (no bound
// when it is Duration::max()).
void RunLoop::waitForWork(Duration maxWait, const bool* stopped) {
    auto& s = *state_;
    std::shared_ptr<const std::function<void(Duration)>> handler;
    {
        std::unique_lock lock(s.mutex);
        auto ready = [&] { return !s.tasks.empty() || (stopped && *stopped); };
        // Tested under the mutex that post() and stop() take, so work that arrived before the wait
        // is not missed.
        if (ready())
            return;
        // With a hook set, the mutex is released before the hook runs; work arriving from then on
        // is announced through the wake handler, not through this wait.
        handler = s.wait;
        if (!handler) {
            if (maxWait == Duration::max())
                s.workArrived.wait(lock, ready);
            else
                s.workArrived.wait_until(lock, detail::addClamped(std::chrono::steady_clock::now(), maxWait),
                                         ready);
            return;
        }
    }
    (*handler)(maxWait);
}

void assertMainThread(const char* what) {
#ifndef NDEBUG
    if (!RunLoop::isMainThread())
        detail::dispatchAssertionFailed(std::string(what ? what : "this object") +
                                        " must be used on the main thread only");
#else
    (void)what;
#endif
}

}  // namespace platform
