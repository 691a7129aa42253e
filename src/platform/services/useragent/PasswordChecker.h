#pragma once
// Checks passwords of the agent's user one at a time, throttled (see
// PasswordThrottle): a check waits on the checker's queue, without holding a
// thread, until the throttle lets it run, then verifies and answers. The
// empty password is never right: it is answered NO at once, without a wait
// and without counting as a guess. With a PasswordFailureFile the count is
// read from it at the start and written to it after every check.
// The password is never logged or kept.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Secret.h"
#include "platform/services/useragent/PasswordFailureFile.h"
#include "platform/services/useragent/PasswordThrottle.h"

#include <functional>
#include <memory>

namespace platform::services::useragent {

class PasswordChecker : public std::enable_shared_from_this<PasswordChecker> {
public:
    using Verify = std::function<bool(const Secret& password)>;

    // Checks run on `queue` (a serial queue of their own when none is given).
    // `maximumDelay` caps the back-off (see PasswordThrottle).
    explicit PasswordChecker(Verify verify, QueuePtr queue = nullptr,
                             std::shared_ptr<PasswordFailureFile> failures = nullptr,
                             Duration maximumDelay = PasswordThrottle::kMaximumDelay);

    // Answers `done` on the checker's queue with whether the password is right.
    void check(Secret password, std::function<void(bool right)> done);

    const PasswordThrottle& throttle() const { return throttle_; }

private:
    void runWhenAllowed(std::shared_ptr<Secret> password, std::function<void(bool)> done);
    void keepCount();

    Verify verify_;
    PasswordThrottle throttle_;
    QueuePtr queue_;
    std::shared_ptr<PasswordFailureFile> failures_;
};

}  // namespace platform::services::useragent
