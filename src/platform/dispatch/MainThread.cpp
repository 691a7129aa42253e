/*
 * Runs a task directly when already on the main thread, ahead of tasks still queued there, or else
 * queues it.
 */
#include "platform/dispatch/MainThread.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

namespace platform {

void onMainThread(std::function<void()> task) {
    if (RunLoop::isMainThread()) return task();
    DispatchQueue::main()->async(std::move(task));
}

}  // namespace platform
