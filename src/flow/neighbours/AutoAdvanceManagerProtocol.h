#pragma once
// Unattended auto-advance of panes for enrolled machines (management
// subsystem; one process-wide instance).

class AutoAdvanceManagerProtocol {
public:
    virtual ~AutoAdvanceManagerProtocol() = default;
    // Turns auto-advance off for the rest of the run and cancels a pending timer.
    virtual void cancelAutoAdvance() = 0;
    virtual bool shouldAutoAdvance() const = 0;
};
