/*
 * Each listed change becomes a delayed call on the given queue; a call that fires stores the new
 * source under the mutex and then tells the handler.
 */
#include "platform/power/PowerSourceWatch.h"

#include "platform/dispatch/Timer.h"

namespace platform::power {

std::shared_ptr<PowerSourceWatch> PowerSourceWatch::start(Handler handler, QueuePtr queue) {
    return start(PowerFacts::fromMachine(), std::move(handler), std::move(queue));
}

std::shared_ptr<PowerSourceWatch> PowerSourceWatch::start(const PowerFacts& facts, Handler handler,
                                                          QueuePtr queue) {
    auto watch = std::make_shared<PowerSourceWatch>(Token{}, facts.powerSource, std::move(handler));
    std::weak_ptr<PowerSourceWatch> weak = watch;
    std::vector<std::shared_ptr<DelayedCall>> pending;
    for (const PowerSourceChange& change : facts.changes) {
        // The calls hold the watch weakly: a strong capture would keep it alive until the last one
        // had run, so dropping the watch could not cancel them.
        pending.push_back(queue->asyncAfter(std::chrono::seconds(change.afterSeconds), [weak, source = change.source] {
            if (auto self = weak.lock()) self->changeTo(source);
        }));
    }
    std::lock_guard lock(watch->mutex_);
    watch->pending_ = std::move(pending);
    return watch;
}

PowerSourceWatch::PowerSourceWatch(Token, PowerSource initial, Handler handler)
    : handler_(std::move(handler)), current_(initial) {}

PowerSourceWatch::~PowerSourceWatch() {
    for (const auto& call : pending_) call->cancel();
}

PowerSource PowerSourceWatch::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void PowerSourceWatch::changeTo(const PowerSource& source) {
    {
        std::lock_guard lock(mutex_);
        // With source A in force, the changes A, B, B reach the handler once, for B.
        if (current_ == source) return;
        current_ = source;
    }
    // Called with the mutex released, so that the handler may ask current(), which locks it again.
    if (handler_) handler_(source);
}

}  // namespace platform::power
