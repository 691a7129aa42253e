#pragma once
// What the quit manager asks of the application it serves: the window its
// confirmation alert is attached to, and a request to terminate. The
// application delegate implements it and hands itself to the quit manager it
// makes; the manager holds it weakly (the delegate owns the manager). Main
// thread.

class HXQuitManagerProtocol;

namespace platform::ui {
class Window;
}

class HXQuitManagerHost {
public:
    virtual ~HXQuitManagerHost() = default;
    // The application's main window; nullptr while there is none.
    virtual platform::ui::Window* mainWindow() = 0;
    // Asks the application to terminate, as its own quit request would; the
    // delegate's termination rules still decide.
    virtual void terminate(HXQuitManagerProtocol& sender) = 0;
};
