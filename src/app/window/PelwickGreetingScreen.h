#pragma once
// What the window controller asks of the greeting shown before the first
// pane on a first boot. When the person dismisses the greeting (or it ends by
// itself), the greeting screen tidies up after itself and calls
// PelwickWindowController::setupMainWindow(). Without a greeting screen the
// setup window comes up at once. Main thread only.

namespace platform::ui {
class Window;
}

class PelwickGreetingScreen {
public:
    virtual ~PelwickGreetingScreen() = default;

    // Whether this run opens with the greeting; asked once.
    virtual bool shouldShowHello() = 0;
    virtual void setupHelloWindow() = 0;
    virtual void startHelloScreen() = 0;
    // The greeting window; nullptr when there is none.
    virtual platform::ui::Window* helloWindow() const = 0;
};
