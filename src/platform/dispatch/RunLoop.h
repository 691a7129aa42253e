#pragma once
// The main thread's run loop: it drains the main queue and fires timers that
// target it. The thread that first calls RunLoop::main() (in practice main())
// is the main thread; until some thread has, the process's initial thread is.
// Modal alerts run a nested loop with run() (ended by stop()) or runUntil().
// With the Qt presenter, Qt's event loop calls runUntilIdle() on its own turns.
//
// Everything but stop(), the handler setters and isMainThread() is for the
// main thread only (debug builds assert it). Tasks may be queued from any
// thread through DispatchQueue::main().

#include "platform/dispatch/Clock.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

namespace detail {
class MainQueue;
}

class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();
    // Makes the calling thread the main thread, for a host whose toolkit runs
    // elsewhere than on the first thread to call main().
    static void designateMainThread();

    // Runs every task already queued and every task they queue, until none is
    // left; timers fire only when their time has come. Returns the number of
    // tasks run.
    std::size_t runUntilIdle();
    // Runs for `d` of the process clock: with a ManualClock it advances the
    // clock step by step to each due timer, running the queue in between;
    // with the steady clock it waits for work for at most `d`.
    void runFor(Duration d);
    // Runs until the predicate holds or `timeout` passes (of the process clock;
    // real waiting only when the clock is not manual). True when it held.
    // With a manual clock the clock ends at the time-out when the predicate
    // never held.
    bool runUntil(const std::function<bool()>& done, Duration timeout);
    // Runs until stop() (the process's main loop, and nested modal loops).
    // While nothing is queued it waits for work from other threads and timers.
    void run();
    // Ends the innermost run() after the task running now; outer loops go on.
    // Does nothing when no run() is active. Any thread may call it.
    void stop();

    // A hook that the presenter sets to be woken when work arrives for the
    // main queue (from any thread, whenever the queue stops being empty) and
    // when stop() is called.
    void setWakeHandler(std::function<void()> wake);
    // A hook for a presenter whose own event loop must keep turning while
    // run(), runFor() or runUntil() wait (a nested modal loop under the
    // toolkit). Called on the main thread instead of the loop's own wait, with
    // the longest it may block (Duration::max() for no bound); it returns once
    // it has handled its own events, been woken, or the time has passed.
    void setWaitHandler(std::function<void(Duration maxWait)> wait);

    ~RunLoop();

private:
    friend class detail::MainQueue;
    struct State;

    RunLoop();
    // The loop without claiming the main thread (the main queue uses it, from
    // any thread).
    static RunLoop& instance();
    void post(std::function<void()> task);
    void waitForWork(Duration maxWait, const bool* stopped);
    bool runUntilManual(const std::function<bool()>& done, Duration timeout);

    std::unique_ptr<State> state_;
};

// Debug builds: fails an assertion when called off the main thread. Toolkit
// objects and panes call it on every entry point.
void assertMainThread(const char* what);

}  // namespace platform
