#pragma once
// For tests only: forgets both cached connection handles, so a test can start
// from a process that never opened the store. The device registry keeps its
// own state; a test resets that separately.

namespace zorm {

void resetConnectionsForTesting();

}  // namespace zorm
