/*
 * Queues each password check, holds it back while the throttle asks for a wait, then verifies,
 * records the result, saves the count and answers. Queued work holds a shared_ptr to the checker,
 * so a shared_ptr must already own the object when check is called with a non-empty password.
 */
#include "platform/services/useragent/PasswordChecker.h"

namespace platform::services::useragent {

PasswordChecker::PasswordChecker(Verify verify, QueuePtr queue, std::shared_ptr<PasswordFailureFile> failures,
                                 Duration maximumDelay)
    : verify_(std::move(verify)),
      throttle_(maximumDelay),
      queue_(queue ? std::move(queue) : DispatchQueue::makeSerial("corvane.hxuseragent.passwords")),
      failures_(std::move(failures)) {
    // A damaged file counts as the first number of failures that reaches the cap: 8 with the
    // default 60 s.
    if (failures_)
        throttle_.restore(failures_->load(PasswordThrottle::failuresAtCap(throttle_.maximumDelay())), Clock::current().now());
}

void PasswordChecker::check(Secret password, std::function<void(bool)> done) {
    if (password.empty()) {
        queue_->async([done = std::move(done)] { done(false); });
        return;
    }
    auto shared = std::make_shared<Secret>(std::move(password));
    auto self = shared_from_this();
    queue_->async([self, shared, done = std::move(done)]() mutable { self->runWhenAllowed(shared, std::move(done)); });
}

// Asks the throttle again after each wait, because another check may have failed meanwhile and
// moved the allowed time further off.
void PasswordChecker::runWhenAllowed(std::shared_ptr<Secret> password, std::function<void(bool)> done) {
    Duration wait = throttle_.waitBeforeCheck(Clock::current().now());
    if (wait > Duration::zero()) {
        auto self = shared_from_this();
        queue_->asyncAfter(wait, [self, password, done = std::move(done)]() mutable {
            self->runWhenAllowed(password, std::move(done));
        });
        return;
    }
    bool right = verify_(*password);
    password->clear();
    if (right)
        throttle_.recordSuccess();
    else
        throttle_.recordFailure(Clock::current().now());
    keepCount();
    done(right);
}

void PasswordChecker::keepCount() {
    if (failures_)
        failures_->save(throttle_.failures());
}

}  // namespace platform::services::useragent
