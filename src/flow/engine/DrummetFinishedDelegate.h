#pragma once
// Told by the flow controller that setup is ending: prepareToExit first (the
// window prepares its closing screens), readyToExit last (the window may
// leave). Both on the main thread. The window controller sets itself as the
// flow controller's delegate, which holds it weakly.

class DrummetFinishedDelegate {
public:
    virtual ~DrummetFinishedDelegate() = default;
    virtual void prepareToExit() = 0;
    virtual void readyToExit() = 0;
};
