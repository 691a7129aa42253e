#pragma once
// A view controller of the login window's interface with an enabled state:
// a disabled one shows its view but does not act on it. Enabled at first.
// Subclasses that own controls follow the state in setEnabled(). Main thread
// for the view; the state may be read from any thread.

#include "platform/ui/ViewController.h"

#include <atomic>

namespace platform::loginwindow {

class LoginWindowViewController : public ui::ViewController {
public:
    using ui::ViewController::ViewController;

    bool enabled() const { return enabled_.load(); }
    virtual void setEnabled(bool enabled) { enabled_.store(enabled); }

private:
    std::atomic<bool> enabled_{true};
};

}  // namespace platform::loginwindow
