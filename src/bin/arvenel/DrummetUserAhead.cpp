#include "DrummetUserAhead.h"

#include "app/entry/PelwickAppDelegate.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<DrummetUserAhead> DrummetUserAhead::begin(std::uint32_t programUser, Asker ask) {
    auto ahead = std::make_shared<DrummetUserAhead>();
    ahead->ask_ = std::move(ask);
    if (programUser != PelwickAppDelegate::kSetupUserUID || !ahead->ask_) return ahead;
    ahead->begun_ = true;
    // Sending opens the connection first, which waits on the bus: not on the window's thread.
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([ahead] {
        auto onAnswer = [ahead](bool success, std::uint64_t primaryType, std::uint64_t secondaryType,
                                platform::Value additionalInfo, std::uint32_t targetUID) {
            ahead->answered({success, primaryType, secondaryType, std::move(additionalInfo), targetUID});
        };
        try {
            ahead->ask_(onAnswer);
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
        if (answered_) return;
        answered_ = true;
        if (!waiting_) {
            answer_ = std::move(answer);
            return;
        }
        waiting = std::move(waiting_);
    }
    waiting(answer.success, answer.primaryType, answer.secondaryType, std::move(answer.additionalInfo),
            answer.targetUID);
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
            lock.unlock();
            reply(answer.success, answer.primaryType, answer.secondaryType, std::move(answer.additionalInfo),
                  answer.targetUID);
            return;
        }
    }
    if (ask_) ask_(std::move(reply));
    else reply(false, 0, 0, platform::Value(), 0);
}
