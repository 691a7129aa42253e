#pragma once
// One-shot and repeating timers and cancellable delayed calls, on the process
// clock, firing on a queue (the main queue by default).

#include "platform/dispatch/DispatchQueue.h"

#include <functional>
#include <memory>

namespace platform {

// The handle of DispatchQueue::asyncAfter. cancel() stops the call unless it
// has already started running; it can be called from any thread.
class DelayedCall {
public:
    virtual ~DelayedCall() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class Timer {
public:
    // Fires once after `interval`, or every `interval` when `repeats`, on
    // `queue` (the main queue when null). The timer stays scheduled until it
    // is invalidated (a one-shot timer: until it fired), whether or not the
    // caller keeps the returned pointer. Fires missed because the process was
    // busy are skipped, not delivered in a burst.
    static std::shared_ptr<Timer> schedule(Duration interval, bool repeats, std::function<void(Timer&)> fire,
                                           QueuePtr queue = nullptr);
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    virtual Duration interval() const = 0;
};

}  // namespace platform
