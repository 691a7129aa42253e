/*
 * Parks the calling thread on a future that a delayed block on the global queue fulfils, and tells
 * callers whether they are on the main queue.
 */
#include "network/ProcessClockSleep.h"

#include "platform/dispatch/DispatchQueue.h"

#include <future>
#include <memory>

namespace network {

void sleepOnProcessClock(platform::Duration duration) {
    auto woke = std::make_shared<std::promise<void>>();
    auto future = woke->get_future();
    platform::DispatchQueue::global()->asyncAfter(duration, [woke] { woke->set_value(); });
    future.wait();
}

bool isOnMainQueue() {
    auto queue = platform::DispatchQueue::current();
    // A thread with no current queue counts as not main.
    return queue && queue->isMain();
}

}  // namespace network
