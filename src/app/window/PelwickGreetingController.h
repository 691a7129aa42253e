#pragma once
// The greeting before the first pane of a first boot: "hello" in one
// language after another over the desktop picture, with a button to continue
// whose title follows the language on screen. When the person continues, or
// on its own at the end of the first animation cycle that finishes after
// two minutes, the greeting window is dismissed and the window controller
// builds the setup window and asks for the first pane.
//
// Protocol. The window controller asks shouldShowHello() once and, when it
// answers yes, calls setupHelloWindow() and startHelloScreen(). A display
// change rebuilds the greeting window on the new main screen through
// setupHelloWindow() again; the timer, the flag, the welcome view and the
// animation go on. helloWindowDismissed() runs once. Main thread only; the
// callbacks of the animation and the timer hold the controller weakly.

#include "app/window/PelwickGreetingScreen.h"
#include "platform/dispatch/Clock.h"
#include "platform/notify/NotificationToken.h"

#include <chrono>
#include <memory>
#include <string>

class PelwickShieldWindowsController;
class PelwickWindowController;
struct PelwickBookendViews;

namespace platform {
class Timer;
}

namespace platform::greeting {
class GreetingWindow;
}

class PelwickGreetingController : public PelwickGreetingScreen,
                                  public std::enable_shared_from_this<PelwickGreetingController> {
public:
    static constexpr platform::Duration kHelloAnimationTimeout = std::chrono::seconds(120);
    static constexpr const char* kAccessibilityLabelKey = "HELLO_ACCESSIBILITY_LABEL";

    PelwickGreetingController(std::weak_ptr<PelwickWindowController> windowController,
                              std::weak_ptr<PelwickShieldWindowsController> shields,
                              std::shared_ptr<PelwickBookendViews> bookends);
    ~PelwickGreetingController() override;

    bool shouldShowHello() override;
    void setupHelloWindow() override;
    void startHelloScreen() override;
    platform::ui::Window* helloWindow() const override;

    // The greeting window reported its dismissal.
    void helloWindowDismissed();

    bool shouldEndHelloAnimation() const { return shouldEndHelloAnimation_; }
    bool hasHelloAnimationTimer() const { return static_cast<bool>(helloAnimationTimer_); }

private:
    void scheduleHelloAnimationTimer();
    void makeBookendViewProvider();
    void observeDismissal();
    void languageShown(const std::string& language);
    void animationCycleFinished();

    std::weak_ptr<PelwickWindowController> windowController_;
    std::weak_ptr<PelwickShieldWindowsController> shields_;
    std::shared_ptr<PelwickBookendViews> bookends_;
    std::shared_ptr<platform::greeting::GreetingWindow> helloWindow_;
    std::shared_ptr<platform::Timer> helloAnimationTimer_;
    bool shouldEndHelloAnimation_ = false;
    platform::NotificationToken dismissalObservation_;
};
