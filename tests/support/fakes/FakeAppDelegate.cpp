/*
 * Records the termination call, then, now or on release, queues the completion on a global queue
 * instead of running it inline.
 */
#include "support/fakes/FakeAppDelegate.h"

#include "platform/dispatch/DispatchQueue.h"

namespace fakes {

void FakeAppDelegate::performPreterminationTasksWithCompletion(std::function<void()> completion) {
    respond("performPreterminationTasksWithCompletion", [completion = std::move(completion)] {
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(completion);
    });
}

}  // namespace fakes
