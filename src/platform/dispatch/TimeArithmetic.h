#pragma once
// Time arithmetic that holds at the end of time instead of overflowing, so a
// "wait forever" written as Duration::max() is just a very long wait.

#include "platform/dispatch/Clock.h"

namespace platform::detail {

inline TimePoint addClamped(TimePoint t, Duration d) {
    if (d > Duration::zero() && t > TimePoint::max() - d)
        return TimePoint::max();
    if (d < Duration::zero() && t < TimePoint::min() - d)
        return TimePoint::min();
    return t + d;
}

}  // namespace platform::detail
