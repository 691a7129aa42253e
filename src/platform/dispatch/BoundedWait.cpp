/*
 * Runs a small state machine under `mutex_`: Waiting becomes Claimed, Signalled or Expired,
 * Claimed can only become Signalled, and the last two are final. make() schedules the expiry,
 * which races claim() and signal(); wait() blocks until a final state and then cancels it.
 */
#include "platform/dispatch/BoundedWait.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/SpareTime.h"
#include "platform/dispatch/Timer.h"

namespace platform {

std::shared_ptr<BoundedWait> BoundedWait::make(Duration bound) {
    auto wait = std::make_shared<BoundedWait>(Token{});
    // The expiry runs on a shared queue, never on the thread that waits.
    auto expiry = DispatchQueue::global(QoS::UserInitiated)->asyncAfter(bound, [weak = wait->weak_from_this()] {
        if (auto self = weak.lock()) self->expire();
    });
    std::lock_guard lock(wait->mutex_);
    wait->expiry_ = std::move(expiry);
    return wait;
}

bool BoundedWait::claim() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Waiting) return false;
    state_ = State::Claimed;
    return true;
}

void BoundedWait::signal() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Signalled || state_ == State::Expired) return;
        state_ = State::Signalled;
    }
    changed_.notify_all();
}

void BoundedWait::expire() {
    {
        std::lock_guard lock(mutex_);
        // A claimed wait no longer expires, so its claimer must call signal() or wait() blocks for
        // good.
        if (state_ != State::Waiting) return;
        state_ = State::Expired;
    }
    changed_.notify_all();
}

bool BoundedWait::wait() {
    std::unique_lock lock(mutex_);
    // On the main thread the spare-time work runs while the answer travels.
    SpareTime::block(lock, changed_, [this] { return state_ == State::Signalled || state_ == State::Expired; });
    const bool answered = state_ == State::Signalled;
    auto expiry = expiry_;
    lock.unlock();
    // Cancelled after unlocking, since expire() takes the same mutex.
    if (expiry) expiry->cancel();
    return answered;
}

}  // namespace platform
