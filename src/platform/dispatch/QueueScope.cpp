/*
 * Keeps the current queue and its waiters in thread-local variables. Each scope saves the previous
 * values and restores them on destruction, so nested scopes must end in reverse order, on the
 * thread that opened them.
 */
#include "platform/dispatch/QueueScope.h"

namespace platform::detail {
namespace {

thread_local DispatchQueue* tCurrent = nullptr;
thread_local WaitingQueues tWaiting;

}  // namespace

QueueScope::QueueScope(DispatchQueue* queue, WaitingQueues waiting)
    : previous_(tCurrent), previousWaiting_(std::move(tWaiting)) {
    tCurrent = queue;
    tWaiting = std::move(waiting);
}

QueueScope::~QueueScope() {
    tCurrent = previous_;
    tWaiting = std::move(previousWaiting_);
}

DispatchQueue* QueueScope::current() {
    return tCurrent;
}

const WaitingQueues& QueueScope::waiting() {
    return tWaiting;
}

}  // namespace platform::detail
