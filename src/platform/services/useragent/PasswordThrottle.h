#pragma once
// Slows down guessing of a user's password: after each wrong password the
// next check may start only after a delay that doubles with every further
// failure (0.5 s, 1 s, 2 s, 4 s), capped at 5 s so that a synchronous check
// always answers long before any caller gives up. A right password clears
// the count. There is no lock-out: the right password always gets through,
// only later. Time comes from the process clock, so tests move it by hand.

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <cstddef>
#include <mutex>

namespace platform::services::useragent {

class PasswordThrottle {
public:
    static constexpr Duration kFirstDelay = std::chrono::milliseconds(500);
    static constexpr Duration kMaximumDelay = std::chrono::seconds(5);

    // The delay imposed after `failures` consecutive wrong passwords.
    static Duration delayAfterFailures(std::size_t failures);

    // How long a check arriving now must still wait (zero: it may run).
    Duration waitBeforeCheck(TimePoint now) const;
    void recordFailure(TimePoint now);
    void recordSuccess();
    std::size_t failures() const;

private:
    mutable std::mutex mutex_;
    std::size_t failures_ = 0;
    TimePoint notBefore_{};
};

}  // namespace platform::services::useragent
