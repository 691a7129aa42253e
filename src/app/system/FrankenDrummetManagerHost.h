#pragma once
// What the lifecycle manager asks of the application delegate on the way
// back to the firmware's language chooser: its window out of sight, then its
// quit. The manager finds the delegate through the application object when it
// needs it, so the delegate may make the manager in its own initialiser.
// Main thread.

class FrankenDrummetManagerHost {
public:
    virtual ~FrankenDrummetManagerHost() = default;
    // Orders the delegate's window out.
    virtual void orderOutWindow() = 0;
    // The delegate's quit: marks the run as allowed to end and asks the
    // application to terminate.
    virtual void quit() = 0;
};
