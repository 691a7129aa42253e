#include "support/fakes/FakePreloginTasksManager.h"

#include "platform/dispatch/DispatchQueue.h"

namespace fakes {

void FakePreloginTasksManager::runPreloginTasksWithCompletion(std::function<void()> completion) {
    record("runPreloginTasksWithCompletion");
    respond([completion = std::move(completion)] { platform::DispatchQueue::main()->async(completion); });
}

}  // namespace fakes
