/*
 * Lets a question sent early meet the launch's own request for its answer, whichever comes first.
 * Under the mutex, answered() leaves an early answer in answer_ and ask() leaves an early request
 * in waiting_; the second to arrive delivers.
 */
#include "DrummetUserAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<DrummetUserAhead> DrummetUserAhead::begin(std::uint32_t programUser, Asker ask) {
    auto ahead = std::make_shared<DrummetUserAhead>();
    ahead->ask_ = std::move(ask);
    // For another user, begun_ stays false, so ask() goes straight to the daemon.
    if (programUser != PelwickAppDelegate::kSetupUserUID || !ahead->ask_) return ahead;
    ahead->begun_ = true;
    // Sending opens the connection first, which waits on the bus: not on the window's thread.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([ahead] {
        try {
            ahead->ask_(HXDrummetUserReplyTo([ahead](HXDrummetUser answer) { ahead->answered(std::move(answer)); }));
        } catch (...) {
            // A question that could not be sent has the failure answer.
            ahead->answered({});
        }
    });
    return ahead;
}

void DrummetUserAhead::answered(HXDrummetUser answer) {
    Reply waiting;
    {
        std::lock_guard lock(mutex_);
        // If sending throws after a reply has already come, the failure answer from the catch
        // block ends here.
        if (answered_) return;
        answered_ = true;
        if (!waiting_) {
            answer_ = std::move(answer);
            return;
        }
        waiting = std::move(waiting_);
    }
    HXDeliverDrummetUser(waiting, std::move(answer));
}

void DrummetUserAhead::ask(Reply reply) {
    {
        std::unique_lock lock(mutex_);
        if (begun_ && !taken_) {
            taken_ = true;
            if (!answer_) {
                waiting_ = std::move(reply);
                return;
            }
            HXDrummetUser answer = std::move(*answer_);
            answer_.reset();
            // The reply runs without the lock, because it may call ask() again and the mutex is
            // not recursive.
            lock.unlock();
            HXDeliverDrummetUser(reply, std::move(answer));
            return;
        }
    }
    if (ask_) ask_(std::move(reply));
    else HXDeliverDrummetUser(reply, {});
}
