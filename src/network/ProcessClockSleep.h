#pragma once
// Sleeping a background thread on the process clock, so that a manual clock
// moves it in tests. Never on the main thread.

#include "platform/dispatch/Clock.h"

namespace network {

void sleepOnProcessClock(platform::Duration duration);
// Whether the calling thread runs the main queue (where nothing may wait).
bool isOnMainQueue();

}  // namespace network
