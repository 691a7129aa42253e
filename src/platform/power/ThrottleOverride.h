#pragma once
// The kernel's override of system throttling (a stand-in): while an override
// runs, background work is not slowed down. The call returns, through
// `restored`, once the time-out has passed on the process clock and normal
// throttling is back; it never fails here, so the result is 0 with an empty
// error text. Any thread; `restored` runs on a global queue.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::power {

// The flag word of an override of every throttling class.
inline constexpr std::uint64_t kThrottleOverrideAllClasses = 0x8000000000000007ULL;

// A time in seconds (as another process may give it) as the kernel's
// time-out in nanoseconds: negative or not a number gives 0, a time too long
// for the kernel's 63-bit count gives the longest one.
std::uint64_t throttleOverrideTimeout(double seconds);

using ThrottleRestored = std::function<void(int result, const std::string& errorText)>;
void overrideThrottling(std::uint64_t timeoutNanoseconds, std::uint64_t flags, ThrottleRestored restored);

// How many overrides are running now (for tests and the sandbox log).
int activeThrottleOverrides();

}  // namespace platform::power
