#pragma once
// A duration given in seconds as a floating-point number (as animations and
// media give them), on the run loop's clock; a negative one is no time.

#include "platform/dispatch/Clock.h"

#include <algorithm>
#include <chrono>

namespace platform {

inline Duration durationFromSeconds(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace platform
