/*
 * Counts the overrides in force: each request raises a process-wide counter and queues a delayed
 * call that lowers it and reports the result.
 */
#include "platform/power/ThrottleOverride.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace platform::power {
namespace {

std::atomic<int>& active() {
    static std::atomic<int> count{0};
    return count;
}

// The stand-in never waits longer than a day: a longer time-out would only
// keep a delayed call pending for the life of the process.
constexpr std::chrono::hours kLongestWait{24};

}  // namespace

std::uint64_t throttleOverrideTimeout(double seconds) {
    constexpr double kNanoseconds = 1e9;
    constexpr auto kLongest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (std::isnan(seconds) || seconds <= 0) return 0;
    // Tested before the conversion, because casting a double beyond the integer's range is
    // undefined. 1.5 seconds gives 1500000000, while 1e10 seconds would need 1e19 nanoseconds and
    // gives the longest count, about 9.22e18.
    if (seconds >= static_cast<double>(kLongest) / kNanoseconds) return kLongest;
    return static_cast<std::uint64_t>(seconds * kNanoseconds);
}

void overrideThrottling(std::uint64_t timeoutNanoseconds, std::uint64_t, ThrottleRestored restored) {
    active().fetch_add(1);
    // Limited to the signed 64-bit maximum first, as a larger count would turn negative in the
    // cast and pass the one-day limit.
    const auto wait = std::min<std::chrono::nanoseconds>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(
            std::min<std::uint64_t>(timeoutNanoseconds, std::numeric_limits<std::int64_t>::max()))),
        kLongestWait);
    DispatchQueue::global(QoS::Utility)->asyncAfter(wait, [restored = std::move(restored)] {
        // Lowered before the callback, so activeThrottleOverrides() no longer counts this override
        // when `restored` asks.
        active().fetch_sub(1);
        if (restored) restored(0, std::string());
    });
}

int activeThrottleOverrides() { return active().load(); }

}  // namespace platform::power
