#pragma once
// A one-way gate: closed until signal(), then open for good. Every waiter,
// before or after the signal, is released by the one signal; further signals
// change nothing. Used where several readers wait for one piece of work to
// end (a semaphore would release only one of them).

#include "platform/dispatch/Clock.h"

#include <condition_variable>
#include <mutex>

namespace platform {

class DispatchLatch {
public:
    void signal();
    bool isOpen() const;
    // False when the time-out passed first. Real time: used for waits on work
    // of other threads or processes, never for timers.
    bool waitFor(Duration timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace platform
