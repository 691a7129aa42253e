#pragma once
// Work for the main thread from any thread.

#include <functional>

namespace platform {

// Runs `task` on the main thread: at once when called there, else later on
// the main queue. For work that touches toolkit objects from any thread.
void onMainThread(std::function<void()> task);

}  // namespace platform
