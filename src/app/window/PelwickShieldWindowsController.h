#pragma once
// The shield windows behind the setup window: one ShieldWindow per screen,
// one level below the setup window, kept in step with the screens and the
// appearance; the short text under the setup window on the main screen's
// shield; the per-user run's window-server space; and the default desktop
// picture of the main screen for the greeting and the closing screen.
//
// Protocol. The composition root makes it (std::make_shared) with the window
// controller, gives it the greeting and closing screens, and hands it to the
// window controller, which calls makeShieldWindows() when the setup window
// is loaded, handleDisplaysChanged() for every screen change and
// appearanceChanged() for every change of the interface theme; the
// controller itself also follows the reduce-transparency setting. Each
// rebuild replaces the whole list; the windows of the old list are ordered
// out once the new ones are up. Main thread only.

#include "app/window/PelwickShieldsController.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Subscription.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PelwickClosingScreensController;
class PelwickGreetingController;
class PelwickStatusViewController;
class PelwickWindowController;
class ShieldWindow;

namespace platform::ui {
class Screen;
class TextField;
class View;
}  // namespace platform::ui

class PelwickShieldWindowsController : public PelwickShieldsController,
                                       public std::enable_shared_from_this<PelwickShieldWindowsController> {
public:
    static constexpr const char* kSpaceName = "Arvenel Space";
    // The kind of space made for the per-user run, and its "type" option.
    static constexpr int kUnmanagedSpaceKind = 1;
    static constexpr int kUnmanagedSpaceType = 2;
    // The window server's absolute level of the setup application's space.
    static constexpr int kSetupAssistantSpaceLevel = 400;
    static constexpr platform::Duration kDisplayRetryDelay = std::chrono::milliseconds(250);
    static constexpr platform::Duration kShieldTextFadeOut = std::chrono::milliseconds(200);
    // The overlay text sits this far under the bottom of the setup window.
    static constexpr double kOverlayGap = 10.0;
    static constexpr double kOverlayHeight = 48.0;
    static constexpr double kOverlayFontSize = 17.0;

    explicit PelwickShieldWindowsController(std::weak_ptr<PelwickWindowController> windowController);
    ~PelwickShieldWindowsController() override;

    void setGreetingController(std::weak_ptr<PelwickGreetingController> greeting);
    void setClosingScreensController(std::weak_ptr<PelwickClosingScreensController> closing);
    std::shared_ptr<PelwickWindowController> windowController() const { return windowController_.lock(); }

    // PelwickShieldsController.
    void makeShieldWindows() override;
    platform::ui::Window* mainShieldWindow() const override;
    void setShieldWindowsHidden(bool hidden) override;
    void setShieldTextPrevious(const std::string& previous, const std::string& next) override;
    void raiseUnmanagedSpaceToSetupLevel() override;
    void handleDisplaysChanged() override;
    void appearanceChanged() override;

    // A new shield window for the screen, one level below the setup window.
    std::shared_ptr<ShieldWindow> getShieldWindowForScreen(const platform::ui::Screen& screen);
    const std::vector<std::shared_ptr<ShieldWindow>>& shieldWindows() const { return shieldWindows_; }
    std::shared_ptr<ShieldWindow> sharedMainShieldWindow() const { return mainShieldWindow_; }
    void updateShieldWindows();
    // Puts the overlay text under the centred setup window on the main shield.
    void addOverlayTextToMainShieldWindow();
    platform::ui::View& overlayTextView();
    platform::ui::TextField& overlayTextField();

    // The per-user run's own space.
    void prepareUnmanagedSpace() override;
    void addWindowsToUnmanagedSpace();
    std::uint64_t spid() const { return spid_; }

    // The shields show the desktop picture from now on (rebuilt at once).
    void switchToDesktopImage() override;
    bool usesDesktopImage() const { return usesDesktopImage_.load(); }
    void setUsesDesktopImage(bool uses) { usesDesktopImage_.store(uses); }

    // The default lock-screen picture of the main screen at its size.
    std::optional<platform::ui::Image> desktopImageForMainScreen() const;
    // The main shield's status bar (nullptr without shields).
    std::shared_ptr<PelwickStatusViewController> statusViewController() const override;

private:
    void observeReduceTransparency();
    void orderOut(const std::vector<std::shared_ptr<ShieldWindow>>& windows);
    void rebuildBookendWindows();
    bool windowsHiddenMode() const;
    int setupWindowLevel() const;

    std::weak_ptr<PelwickWindowController> windowController_;
    std::weak_ptr<PelwickGreetingController> greeting_;
    std::weak_ptr<PelwickClosingScreensController> closing_;
    std::vector<std::shared_ptr<ShieldWindow>> shieldWindows_;
    std::shared_ptr<ShieldWindow> mainShieldWindow_;
    std::atomic<bool> usesDesktopImage_{true};
    std::uint64_t spid_ = 0;
    std::shared_ptr<platform::ui::View> overlayTextView_;
    std::shared_ptr<platform::ui::TextField> overlayTextField_;
    platform::ui::Subscription reduceTransparencyObservation_;
};
