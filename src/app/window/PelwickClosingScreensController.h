#pragma once
// The closing screen at the end of setup: the setup window fades away, the
// main screen's shield turns its wallpaper clear, and "welcome" in the
// person's language plays over the desktop picture they will see after
// setup, followed by a button to get started. Pressing it, or skipping the
// closing screen altogether, quits the application.
//
// Protocol. The window controller hands on the flow controller's
// prepareToExit() (start) and readyToExit() (the tasks before the first
// login are done). In between the final desktop picture is fetched, the
// closing window is built and cross-fades in once the animation is about to
// begin; the button's label and the announcement for assistive
// technologies wait, through a dispatch group, until the welcome animation
// has finished. A display change rebuilds the screen on the new main screen
// without fading in. In the per-user run the main shield window doubles as
// the closing window. Main thread; the wallpaper service answers on its own
// queue and the answer moves to the main queue.

#include "app/window/PelwickClosingScreens.h"
#include "platform/dispatch/Clock.h"
#include "platform/notify/NotificationToken.h"
#include "platform/ui/Image.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PelwickShieldWindowsController;
class PelwickWindowController;
struct PelwickBookendViews;

namespace platform {
class DispatchGroup;
}

namespace platform::ui {
class Window;
}

class PelwickClosingScreensController : public PelwickClosingScreens,
                                        public std::enable_shared_from_this<PelwickClosingScreensController> {
public:
    static constexpr platform::Duration kCrossFadeDuration = std::chrono::milliseconds(350);
    static constexpr const char* kGetStartedKey = "GET_STARTED_BUTTON";
    static constexpr const char* kWelcomeHelpKey = "WELCOME_TO_KIVO_AX_HELP";

    PelwickClosingScreensController(std::weak_ptr<PelwickWindowController> windowController,
                                    std::weak_ptr<PelwickShieldWindowsController> shields,
                                    std::shared_ptr<PelwickBookendViews> bookends);
    ~PelwickClosingScreensController() override;

    // Whether the closing screen is left out (logs the reason).
    bool shouldSkipWelcomeToKivo();
    void prepareToExit() override;
    void readyToExit() override;
    // Ends the run.
    void exit();

    // Builds the closing screen; `animation` has no effect.
    void prepareWelcomeTextViewAndWindowWithAnimation(bool animation, bool shouldFadeIn);
    // The desktop picture the user will see after setup, at the main
    // screen's size; the handler runs on the main queue.
    void finalDesktopImageForMainScreenWithCompletion(std::function<void(std::optional<platform::ui::Image>)> handler);
    // Diagnostics of the wallpaper's pixels on internal builds.
    static void internalLogWallpaperImageData(const platform::ui::Image& image);

    platform::ui::Window* welcomeWindow() const { return welcomeWindow_.get(); }
    const std::optional<platform::ui::Image>& welcomeBackgroundImage() const { return welcomeBackgroundImage_; }
    bool finishedPreparingWelcomeAnimation() const { return finishedPreparingWelcomeAnimation_; }

private:
    void makeBookendViewProvider();
    void beginCrossFade();
    void crossFadeCompleted();
    void welcomeAnimationFinished();
    void offerGetStarted();

    std::weak_ptr<PelwickWindowController> windowController_;
    std::weak_ptr<PelwickShieldWindowsController> shields_;
    std::shared_ptr<PelwickBookendViews> bookends_;
    std::shared_ptr<platform::ui::Window> welcomeWindow_;
    std::shared_ptr<platform::DispatchGroup> welcomeDispatchGroup_;
    std::optional<platform::ui::Image> welcomeBackgroundImage_;
    bool finishedPreparingWelcomeAnimation_ = false;
    bool crossFadeBegun_ = false;
    bool welcomeGroupEntered_ = false;
    bool welcomeGroupLeft_ = false;
    platform::NotificationToken dismissalObservation_;
};
