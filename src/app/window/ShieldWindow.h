#pragma once
// The borderless window that covers one screen, one level below the setup
// window, and shows the screen's wallpaper blurred, darkened and saturated
// behind it (or a plain grey when reduce transparency is on). The main
// screen's window also carries the status bar (top trailing corner) and, on a
// first boot or after a user-session change, the maker menu (top leading
// corner).
//
// Protocol. PelwickShieldWindowsController makes one per screen, fills it
// with fillWithDesktopImageWithWaitForFence(), refreshes it after appearance
// changes with updateShieldWindow(), and hands the main one to the closing
// screens, which turn its wallpaper clear at the end of setup. A fill that
// waits for the fence shows the desktop picture first and swaps to the
// login window's wallpaper layer once the wallpaper controller says it is
// ready. Filling the content view removes everything in it, so every fill,
// update and swap ends by putting the status bar (and menu) back.
//
// The window is shared (std::make_shared); a pending fence keeps it, its
// wallpaper controller and the new view alive. Main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PelwickCorvaneMenu;
class PelwickShieldWindowsController;
class PelwickStatusViewController;

namespace platform::loginwindow {
class WallpaperController;
}

namespace platform::ui {
class Image;
class LayoutConstraint;
class Screen;
class View;
}  // namespace platform::ui

class ShieldWindow : public platform::ui::Window {
public:
    enum class WallpaperStyle { standard, drummetEnd, dimmed };
    // Raw values in seconds: 0.0, 0.35, 0.7.
    enum class WallpaperAnimationTime { none, drummetEnd, murrin };

    struct WallpaperFilterValues {
        double blurRadius;
        double brightness;
        double saturation;
    };

    static constexpr const char* kBlurKeyPath = "filters.gaussianBlur.inputRadius";
    static constexpr const char* kBrightnessKeyPath = "filters.brightness.inputAmount";
    static constexpr const char* kSaturationKeyPath = "filters.saturate.inputAmount";
    static constexpr double kDarkGrey = 21.0 / 255.0;
    static constexpr double kLightGrey = 193.0 / 255.0;
    // The style the login window's wallpaper controller is made with.
    static constexpr int kWallpaperControllerStyle = 1;
    static constexpr double kStatusBarMinimumLeading = 20.0;
    static constexpr double kMenuTop = 3.0;
    static constexpr double kMenuLeading = 18.0;
    static constexpr const char* kSkipWallpaperAnimationKey = "SkipWallpaperAnimation";

    static WallpaperFilterValues filterValues(WallpaperStyle style);
    static std::string_view caseName(WallpaperStyle style);
    static std::string_view caseName(WallpaperAnimationTime time);
    static double rawValue(WallpaperAnimationTime time);
    // Exactly 0.0, 0.35 and 0.7 make a time; any other value nothing.
    static std::optional<WallpaperAnimationTime> animationTimeFromRawValue(double seconds);
    // The background grey of the shields: 21/255 dark, 193/255 light.
    static platform::ui::Color appearanceGrey(bool dark);

    // The only way to make one: the window covers `screen` at `windowLevel`.
    ShieldWindow(const platform::ui::Screen& screen, int windowLevel,
                 std::weak_ptr<PelwickShieldWindowsController> controller);
    ~ShieldWindow() override;

    const std::optional<std::string>& screenUUID() const { return screenUUID_; }
    platform::ui::View* backgroundView() const { return backgroundView_.get(); }
    WallpaperStyle currentStyle() const { return currentStyle_; }
    double currentBlurRadius() const { return currentBlurRadius_; }
    double currentBrightness() const { return currentBrightness_; }
    double currentSaturation() const { return currentSaturation_; }

    const std::shared_ptr<PelwickStatusViewController>& statusViewController() const { return statusViewController_; }
    void setStatusViewController(std::shared_ptr<PelwickStatusViewController> controller);
    // The internal-build debug value "SkipWallpaperAnimation"; read once.
    bool skipWallpaperAnimation();

    // Style changes (closing screens, voice training).
    void setWallpaperStyleDrummetEnd();
    void setWallpaperStyleDimmedForMurrinTraining();
    void setWallpaperStyleDefaultPostMurrinTraining();
    void setWallpaperStyle(WallpaperStyle style, WallpaperAnimationTime animationTime);

    // Builds and installs the background.
    void fillWithDesktopImageWithWaitForFence(bool waitForFence);
    std::shared_ptr<platform::ui::View> makeBackgroundView(bool waitForFence);
    std::shared_ptr<platform::ui::View> accessibilityBackgroundView() const;
    std::shared_ptr<platform::ui::View> desktopImageView() const;
    std::optional<platform::ui::Image> desktopImage() const;
    // Made once from screenUUID; nothing without one.
    std::shared_ptr<platform::loginwindow::WallpaperController> wallpaperController();
    bool isDarkAppearance() const;
    // Rebuilds the background after an appearance change.
    void updateShieldWindow();
    void configureStatusBar();
    void configureStatusItems();
    // Made once; nothing (with one fault logged) when a manager is missing.
    std::shared_ptr<PelwickCorvaneMenu> corvaneMenu();
    bool isOnMainScreen() const;
    // The main shield window doubles as the closing screen's window.
    void configureWindowForAccessibility();
    bool shouldOverrideForAX() const { return shouldOverrideForAX_; }

    // Window behaviour.
    bool acceptsFirstResponder() const override { return false; }
    bool canBecomeKey() const override;

    // The filters the wallpaper's key paths address.
    static void applyWallpaperFilters(platform::ui::View& view);

private:
    std::shared_ptr<ShieldWindow> self();
    void waitForWallpaperFence(const std::shared_ptr<platform::loginwindow::WallpaperController>& wallpaper,
                               const std::shared_ptr<platform::ui::View>& view);
    void wallpaperFenceArrived(const std::shared_ptr<platform::ui::View>& view);
    // Replaces the content view's subviews with `view`, pinned to its edges.
    void fillContentView(const std::shared_ptr<platform::ui::View>& view);
    void addStatusBar(platform::ui::View& content);
    void addCorvaneMenu(platform::ui::View& content);

    std::optional<std::string> screenUUID_;
    std::shared_ptr<platform::ui::View> backgroundView_;
    WallpaperStyle currentStyle_ = WallpaperStyle::standard;
    std::weak_ptr<PelwickShieldWindowsController> controller_;
    std::shared_ptr<PelwickStatusViewController> statusViewController_;
    std::optional<bool> skipWallpaperAnimation_;
    double currentBlurRadius_ = 50.0;
    double currentBrightness_ = -0.1;
    double currentSaturation_ = 1.4;
    bool wallpaperControllerMade_ = false;
    std::shared_ptr<platform::loginwindow::WallpaperController> wallpaperController_;
    bool corvaneMenuMade_ = false;
    std::shared_ptr<PelwickCorvaneMenu> corvaneMenu_;
    bool shouldOverrideForAX_ = false;
    // The rules that place the status bar and the menu button, replaced on
    // each placement.
    std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> statusBarConstraints_;
    std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> menuConstraints_;
};
