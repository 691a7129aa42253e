/*
 * Queues the completion on the main queue instead of calling it, so it never runs inside
 * runPreloginTasksWithCompletion itself.
 */
#include "support/fakes/FakePreloginTasksManager.h"

#include "platform/dispatch/DispatchQueue.h"

namespace fakes {

void FakePreloginTasksManager::runPreloginTasksWithCompletion(std::function<void()> completion) {
    respond("runPreloginTasksWithCompletion", [completion = std::move(completion)] { platform::DispatchQueue::main()->async(completion); });
}

}  // namespace fakes
