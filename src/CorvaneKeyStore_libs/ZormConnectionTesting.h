#pragma once
// For tests only: forgets both cached connection handles, so a test can start
// from a process that never opened the store. The device registry keeps its
// own state; a test resets that separately.

namespace zorm {

void resetConnectionsForTesting();

}  // namespace zorm

namespace zorm {

// For tests only: forgets the boot arguments read once per process, so the
// next enhanced-layout check reads them again.
void resetBootArgumentsForTesting();

}  // namespace zorm
