#pragma once
// What a window tells its delegate.

namespace platform::ui {

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidChangeScreen(Window&) {}
    virtual void windowWillClose(Window&) {}
    // Whether a request to close the window (Escape on a sheet, a close
    // button) may go ahead.
    virtual bool windowShouldClose(Window&) { return true; }
};

}  // namespace platform::ui
