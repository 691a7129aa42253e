#include "support/fakes/FakeAppDelegate.h"

#include "platform/dispatch/DispatchQueue.h"

namespace fakes {

void FakeAppDelegate::performPreterminationTasksWithCompletion(std::function<void()> completion) {
    record("performPreterminationTasksWithCompletion");
    respond([completion = std::move(completion)] {
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(completion);
    });
}

}  // namespace fakes
