/*
 * Alternates between draining the main run loop and testing `done`, with a 200 microsecond pause
 * between rounds.
 */
#include "support/RunLoopPump.h"

#include "platform/dispatch/RunLoop.h"

#include <thread>

namespace testing_support {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto& loop = platform::RunLoop::main();
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        loop.runUntilIdle();
        // Tested before the deadline, so a zero `limit` still gets one drain and one test.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Background threads are doing real work; look again shortly.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace testing_support
