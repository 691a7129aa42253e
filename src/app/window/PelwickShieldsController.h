#pragma once
// What the window controller asks of the shield windows that cover every
// display behind the setup window, the display and appearance changes, the
// per-user run's window-server space and the overlay text under the setup
// window. The composition root gives the window controller one; without it
// there are no shield windows and the setup window is centred on the main
// screen. Main thread only.

#include <memory>
#include <string>

namespace platform::ui {
class Window;
}

class PelwickStatusViewController;

class PelwickShieldsController {
public:
    virtual ~PelwickShieldsController() = default;

    // Builds one shield window per screen, one level below the setup window;
    // asked once, when the setup window is first made.
    virtual void makeShieldWindows() = 0;
    // The shield window of the main display; nullptr when there is none.
    virtual platform::ui::Window* mainShieldWindow() const = 0;
    // Hidden: every shield window is ordered out. Shown: each is made key
    // and brought to the front, in list order.
    virtual void setShieldWindowsHidden(bool hidden) = 0;
    // A pane was activated: the overlay text changes from the previous pane's
    // shield text to the new pane's.
    virtual void setShieldTextPrevious(const std::string& previous, const std::string& next) = 0;
    // The per-user run: makes (once) the window-server space that holds every
    // window of the controller, adds the windows to it and shows it.
    virtual void prepareUnmanagedSpace() = 0;
    // The status bar on the main shield window; nothing without one.
    virtual std::shared_ptr<PelwickStatusViewController> statusViewController() const = 0;
    // The first pane was activated: the per-user run's space, when one was
    // made, is raised to the setup application's level.
    virtual void raiseUnmanagedSpaceToSetupLevel() = 0;
    // The screens were added, removed or rearranged.
    virtual void handleDisplaysChanged() = 0;
    // The interface theme (light or dark) or the reduce-transparency setting changed.
    virtual void appearanceChanged() = 0;
    // The shields show the desktop picture from now on (the first-login
    // pane gives the desktop back this way).
    virtual void switchToDesktopImage() = 0;
};
