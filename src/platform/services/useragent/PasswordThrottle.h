#pragma once
// Slows down guessing of a user's password, as a login service does: after
// each wrong password the next check may start only after a delay that
// doubles with every further failure (0.5 s, 1 s, 2 s, ... 32 s), capped at
// one minute, which keeps a synchronous check within the two minutes a
// caller waits for the agent while allowing at most one guess a minute. The
// count survives the agent (see PasswordFailureFile): an agent that starts
// with failures on record makes its first check wait as if they had just
// happened. A right password clears the count. There is no lock-out: the
// right password always gets through, only later. Time comes from the
// process clock, so tests move it by hand. Another service that must answer
// within a shorter bound gives a lower cap.

#include "platform/dispatch/Clock.h"

#include <chrono>
#include <cstddef>
#include <mutex>

namespace platform::services::useragent {

class PasswordThrottle {
public:
    static constexpr Duration kFirstDelay = std::chrono::milliseconds(500);
    static constexpr Duration kMaximumDelay = std::chrono::seconds(60);
    explicit PasswordThrottle(Duration maximumDelay = kMaximumDelay) : maximumDelay_(maximumDelay) {}

    // The failures after which the delay stays at its cap.
    static std::size_t failuresAtCap(Duration maximumDelay = kMaximumDelay);

    // The delay imposed after `failures` consecutive wrong passwords.
    static Duration delayAfterFailures(std::size_t failures, Duration maximumDelay = kMaximumDelay);
    Duration maximumDelay() const { return maximumDelay_; }

    // How long a check arriving now must still wait (zero: it may run).
    Duration waitBeforeCheck(TimePoint now) const;
    // Takes over a count kept from an earlier agent.
    void restore(std::size_t failures, TimePoint now);
    void recordFailure(TimePoint now);
    void recordSuccess();
    std::size_t failures() const;

private:
    const Duration maximumDelay_;
    mutable std::mutex mutex_;
    std::size_t failures_ = 0;
    TimePoint notBefore_{};
};

}  // namespace platform::services::useragent
