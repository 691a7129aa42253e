/*
 * Forwards tasks to the run loop, whose single deque keeps their order.
 */
#include "platform/dispatch/MainQueue.h"

#include "platform/dispatch/RunLoop.h"

namespace platform::detail {

void MainQueue::async(Task task) {
    RunLoop::instance().post(std::move(task));
}

}  // namespace platform::detail
