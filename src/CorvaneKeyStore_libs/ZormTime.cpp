/*
 * Converts between time units in integer arithmetic and reads the boot-time and wall clocks.
 */
#include "CorvaneKeyStore_libs/ZormTime.h"

#include <ctime>

namespace {

// The monotonic clock counts nanoseconds: ticks × numer / denom = ns.
struct Timebase {
    uint64_t numer = 1;
    uint64_t denom = 1;
};

constexpr Timebase kTimebase{};

}  // namespace

extern "C" {

uint64_t zorm_seconds_to_ticks(uint32_t seconds) {
    if (kTimebase.numer == 0) return 0;
    // Multiplying before dividing keeps precision; with the 1/1 ratio even the largest 32-bit
    // seconds value, about 4.29e18 ns, fits in 64 bits.
    return kTimebase.denom * seconds * 1000000000ull / kTimebase.numer;
}

uint64_t zorm_ticks_to_ns(uint64_t ticks) {
    if (kTimebase.denom == 0) return 0;
    return ticks * kTimebase.numer / kTimebase.denom;
}

uint64_t zorm_now_us(void) {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const uint64_t ticks = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    return zorm_ticks_to_ns(ticks) / 1000;
}

uint64_t zorm_now_seconds(void) {
    return static_cast<uint64_t>(std::time(nullptr));
}

uint64_t zorm_seconds_to_us(uint64_t seconds) {
    return seconds * 1000000ull;
}

// Rounds up: 1,500,000 gives 1 + 1 = 2, while 2,000,000 gives exactly 2 and 0 stays 0.
uint64_t zorm_us_to_seconds_ceil(uint64_t us) {
    // (us + 999999) / 1000000 without wrapping near the top of the range.
    return us / 1000000ull + (us % 1000000ull != 0);
}

uint64_t zorm_seconds_to_days(uint64_t seconds) {
    // Only whole days count: 86,399 seconds give 0.
    return seconds / 86400ull;
}

}  // extern "C"
