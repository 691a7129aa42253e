/*
 * Turns a count of wrong passwords into the earliest time of the next check. recordFailure and
 * restore move that time on, recordSuccess clears it, and waitBeforeCheck only reads it, so
 * callers must report each result. The mutex keeps the count and the time consistent with each
 * other.
 */
#include "platform/services/useragent/PasswordThrottle.h"

#include <algorithm>

namespace platform::services::useragent {

Duration PasswordThrottle::delayAfterFailures(std::size_t failures, Duration maximumDelay) {
    if (failures == 0)
        return Duration::zero();
    Duration delay = kFirstDelay;
    // Three failures double twice: 0.5 s, 1 s, 2 s. The loop stops once the cap is reached, so a
    // huge restored count cannot overflow the delay.
    for (std::size_t i = 1; i < failures && delay < maximumDelay; ++i)
        delay *= 2;
    return std::min(delay, maximumDelay);
}

std::size_t PasswordThrottle::failuresAtCap(Duration maximumDelay) {
    std::size_t failures = 1;
    // With a 60 s cap, 7 failures give 32 s and 8 give 64 s cut to 60 s, so the result is 8.
    while (delayAfterFailures(failures, maximumDelay) < maximumDelay)
        ++failures;
    return failures;
}

void PasswordThrottle::restore(std::size_t failures, TimePoint now) {
    std::lock_guard lock(mutex_);
    failures_ = failures;
    notBefore_ = failures == 0 ? TimePoint{} : now + delayAfterFailures(failures, maximumDelay_);
}

Duration PasswordThrottle::waitBeforeCheck(TimePoint now) const {
    std::lock_guard lock(mutex_);
    return now < notBefore_ ? notBefore_ - now : Duration::zero();
}

void PasswordThrottle::recordFailure(TimePoint now) {
    std::lock_guard lock(mutex_);
    ++failures_;
    notBefore_ = now + delayAfterFailures(failures_, maximumDelay_);
}

void PasswordThrottle::recordSuccess() {
    std::lock_guard lock(mutex_);
    failures_ = 0;
    notBefore_ = TimePoint{};
}

std::size_t PasswordThrottle::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

}  // namespace platform::services::useragent
