/*
 * Builds serial and concurrent queues, hands out the process-wide ones, and adds waiting and
 * delayed calls on top of each queue's own async(). sync() queues a wrapper that runs the task,
 * sets a flag and wakes the blocked caller. In debug builds the wrapper also carries, through
 * QueueScope, the list of queues blocked by the call, so a nested sync() can detect a cycle before
 * it blocks.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/Assert.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/QueueScope.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/ScheduledCall.h"
#include "platform/dispatch/SerialQueue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Must match the number of QoS values, since global() turns the indexes 0 to 4 into QoS values and
// back.
constexpr std::size_t kQoSCount = 5;

const char* globalLabel(QoS qos) {
    switch (qos) {
    case QoS::Background: return "global.background";
    case QoS::Utility: return "global.utility";
    case QoS::Default: return "global.default";
    case QoS::UserInitiated: return "global.user-initiated";
    case QoS::UserInteractive: return "global.user-interactive";
    }
    return "global.default";
}

DispatchQueue* mainQueueAddress() {
    // A raw pointer is enough here, because main() never destroys its queue.
    static DispatchQueue* const address = DispatchQueue::main().get();
    return address;
}

// The queue whose task this thread runs, by the same rule as current().
[[maybe_unused]] DispatchQueue* currentQueue() {
    if (auto* q = detail::QueueScope::current())
        return q;
    return RunLoop::isMainThread() ? mainQueueAddress() : nullptr;
}

}  // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(std::string label, QoS qos) {
    return std::make_shared<detail::SerialQueue>(std::move(label), qos);
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeConcurrent(std::string label, QoS qos) {
    return std::make_shared<detail::ConcurrentQueue>(std::move(label), qos);
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed, like the queues below: tasks may be queued from any
    // thread until the process ends.
    static auto* const queue = new std::shared_ptr<DispatchQueue>(std::make_shared<detail::MainQueue>());
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
    static auto* const queues = [] {
        auto* all = new std::array<std::shared_ptr<DispatchQueue>, kQoSCount>;
        for (std::size_t i = 0; i < kQoSCount; ++i)
            (*all)[i] = makeConcurrent(globalLabel(static_cast<QoS>(i)), static_cast<QoS>(i));
        return all;
    }();
    const auto index = static_cast<std::size_t>(qos);
    // A value outside the enum, such as 7, gets the Default queue at index 2 instead of reading
    // past the array.
    return (*queues)[index < kQoSCount ? index : static_cast<std::size_t>(QoS::Default)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
    if (auto* q = detail::QueueScope::current())
        return q->shared_from_this();
    return RunLoop::isMainThread() ? main() : nullptr;
}

bool DispatchQueue::isMain() const {
    return this == mainQueueAddress();
}

void DispatchQueue::sync(const Task& task) {
    detail::WaitingQueues waiting;
#ifndef NDEBUG
    // Every queue blocked until this task ends: the caller's, and the ones its
    // own task is blocking in turn.
    auto chain = std::make_shared<std::vector<const DispatchQueue*>>();
    // Example: a task on A syncs onto B, whose task syncs onto C. The first call passes on [A],
    // the second copies it and adds B, and a sync from C's task back onto A then finds A in [A, B,
    // C].
    if (const auto& outer = detail::QueueScope::waiting())
        *chain = *outer;
    if (auto* caller = currentQueue())
        chain->push_back(caller);
    // Only a serial target is tested: a concurrent queue can start another task while one of its
    // own is blocked.
    if (serial_ && std::find(chain->begin(), chain->end(), this) != chain->end())
        detail::dispatchAssertionFailed("sync() onto serial queue \"" + label_ +
                                        "\" from a task that queue is waiting for: deadlock");
    waiting = std::move(chain);
#endif
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Capturing the locals and the task by reference works because this frame stays blocked until
    // done is set; the waiting list is copied into the wrapper.
    async([&, waiting] {
        {
            detail::QueueScope scope(this, waiting);
            task();
        }
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();  // under the lock: the waiter owns these locals
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

std::shared_ptr<DelayedCall> DispatchQueue::asyncAfter(Duration delay, Task task) {
    return detail::ScheduledCall::start(shared_from_this(), delay, std::move(task));
}

}  // namespace platform
