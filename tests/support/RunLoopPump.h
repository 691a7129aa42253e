#pragma once
// Drives the main run loop from a test while background threads do real work.

#include <chrono>
#include <functional>

namespace testing_support {

// Runs the main run loop until `done` holds, waiting at most `limit` of real
// time for the background threads to get there.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing_support
