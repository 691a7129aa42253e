#pragma once
// What the window controller hands on when the flow controller says setup is
// ending: the closing screens prepare when told prepareToExit and offer the
// button that ends setup (or end it at once) when told readyToExit. Without
// closing screens the window controller ends the run at readyToExit.
// Main thread only.

class PelwickClosingScreens {
public:
    virtual ~PelwickClosingScreens() = default;
    virtual void prepareToExit() = 0;
    virtual void readyToExit() = 0;
};
