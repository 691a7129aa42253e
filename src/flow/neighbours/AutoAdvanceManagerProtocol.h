#pragma once
// Unattended auto-advance of panes for enrolled machines (management
// subsystem; one process-wide instance).

#include "platform/dispatch/DispatchQueue.h"

#include <functional>

class AutoAdvanceManagerProtocol {
public:
    virtual ~AutoAdvanceManagerProtocol() = default;
    // Turns auto-advance off for the rest of the run and cancels a pending timer.
    virtual void cancelAutoAdvance() = 0;
    virtual bool shouldAutoAdvance() const = 0;
    // After `seconds`, runs `beginAutoAdvance` on `queue`, but only when the
    // device-management configuration asks for unattended advance (otherwise
    // it waits for the configuration to arrive); a cancel forgets the block.
    // Returns at once.
    virtual void startAutoAdvanceAfterDelay(double seconds, std::function<void()> beginAutoAdvance,
                                            platform::QueuePtr queue) = 0;
};
