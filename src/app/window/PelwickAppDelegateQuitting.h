#pragma once
// The application delegate's quit, as the window controller reaches it: the
// application object's delegate conforms to this interface. The quit may
// still be refused by the delegate's termination rules. Main thread.

class PelwickAppDelegateQuitting {
public:
    virtual ~PelwickAppDelegateQuitting() = default;
    virtual void quit() = 0;
};
