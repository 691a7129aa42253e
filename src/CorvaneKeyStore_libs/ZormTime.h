#pragma once
/* Time conversions between seconds, microseconds and the monotonic clock's
 * ticks (nanoseconds here: the timebase ratio is 1/1). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint64_t zorm_seconds_to_ticks(uint32_t seconds);
uint64_t zorm_ticks_to_ns(uint64_t ticks);
/* The clock that keeps counting during sleep, in microseconds. */
uint64_t zorm_now_us(void);
/* Seconds of the current wall-clock time. */
uint64_t zorm_now_seconds(void);
uint64_t zorm_seconds_to_us(uint64_t seconds);
uint64_t zorm_us_to_seconds_ceil(uint64_t us);
uint64_t zorm_seconds_to_days(uint64_t seconds);

#ifdef __cplusplus
}
#endif
