/*
 * Covers one screen with a borderless background window and, on the main screen, a status bar and
 * sometimes a menu. A background is built in two stages: a still desktop picture, or a plain grey
 * view, goes in at once, and a live wallpaper view replaces it when its fence answers. Every
 * rebuilt background gets its blur, brightness and saturation from setWallpaperStyle, which also
 * remembers the style so that a later background can take it over. The status bar is configured
 * after the background is in place, and again after each swap. The owning controller is held
 * weakly, so each step that needs it copes with its absence.
 */
#include "app/window/ShieldWindow.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/HXUIUtilities.h"
#include "app/window/HXDisplayUUIDStringForScreen.h"
#include "app/window/PelwickAppDelegateQuitManagerSource.h"
#include "app/window/PelwickBackgroundView.h"
#include "app/window/PelwickCorvaneMenu.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickStatusViewController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/build/BuildInfo.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/loginwindow/WallpaperController.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ImageView.h"

#include <chrono>

namespace {

using Style = ShieldWindow::WallpaperStyle;
using Time = ShieldWindow::WallpaperAnimationTime;

// Read afresh on each call, so a background built after the setting has changed follows the new
// value.
bool reduceTransparency() { return platform::accessibility::AccessibilitySettings::shared().reduceTransparency(); }

platform::Duration seconds(double s) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(s));
}

// The truth value of a number; false for anything else.
bool numberTruth(const std::optional<platform::Value>& value) {
    // A missing key and a value of another type, such as the string "1", both count as false; the
    // integer 1 and the real 0.5 count as true.
    if (!value) return false;
    switch (value->type()) {
    case platform::Value::Type::Bool:
    case platform::Value::Type::Integer:
    case platform::Value::Type::Real:
        return value->truthValue();
    default:
        return false;
    }
}

}  // namespace

// MARK: - Enumerations

ShieldWindow::WallpaperFilterValues ShieldWindow::filterValues(WallpaperStyle style) {
    // The end style is the neutral setting: no blur, no brightness shift and saturation 1 leave
    // the picture as it is. The two others share blur 50 and saturation 1.4 and differ in
    // brightness alone. The return after the switch serves the standard style and also gives a
    // result for a value outside the enumeration.
    switch (style) {
    case Style::drummetEnd:
        return {0.0, 0.0, 1.0};
    case Style::dimmed:
        return {50.0, -0.25, 1.4};
    case Style::standard:
        break;
    }
    return {50.0, -0.1, 1.4};
}

std::string_view ShieldWindow::caseName(WallpaperStyle style) {
    switch (style) {
    case Style::drummetEnd:
        return "drummetEnd";
    case Style::dimmed:
        return "dimmed";
    case Style::standard:
        break;
    }
    return "standard";
}

std::string_view ShieldWindow::caseName(WallpaperAnimationTime time) {
    switch (time) {
    case Time::drummetEnd:
        return "drummetEnd";
    case Time::murrin:
        return "murrin";
    case Time::none:
        break;
    }
    return "none";
}

double ShieldWindow::rawValue(WallpaperAnimationTime time) {
    // The values are seconds; setWallpaperStyle passes them on as animation lengths.
    switch (time) {
    case Time::drummetEnd:
        return 0.35;
    case Time::murrin:
        return 0.7;
    case Time::none:
        break;
    }
    return 0.0;
}

// Compares doubles exactly, which works for numbers taken from rawValue: 0.35 gives drummetEnd and
// 0.7 gives murrin, while 0.5 matches nothing and gives nullopt.
std::optional<ShieldWindow::WallpaperAnimationTime> ShieldWindow::animationTimeFromRawValue(double s) {
    for (auto time : {Time::none, Time::drummetEnd, Time::murrin})
        if (rawValue(time) == s) return time;
    return std::nullopt;
}

platform::ui::Color ShieldWindow::appearanceGrey(bool dark) { return platform::ui::Color::grey(dark ? kDarkGrey : kLightGrey); }

// MARK: - Construction

ShieldWindow::ShieldWindow(const platform::ui::Screen& screen, int windowLevel,
                           std::weak_ptr<PelwickShieldWindowsController> controller)
    : platform::ui::Window(screen.frame(), platform::ui::Borderless),
      screenUUID_(HXDisplayUUIDStringForScreen(screen)),
      controller_(std::move(controller)) {
    // The connection stays null when the owner, its window controller or the state object is not
    // there yet. The status view controller is then made with a null connection, and
    // setStatusViewController can replace it later.
    std::shared_ptr<HXSAConnectionProtocol> connection;
    if (auto owner = controller_.lock()) {
        if (auto windowController = owner->windowController()) {
            if (auto state = windowController->setupStateManager()) connection = state->systemAdministration();
        }
    }
    statusViewController_ = std::make_shared<PelwickStatusViewController>(std::move(connection));
    acceptsMouseMovedEvents.set(true);
    level.set(windowLevel);
    // Lets the window appear while no user is logged in, which an ordinary window may not do.
    canBecomeVisibleWithoutLogin.set(true);
    accessibilityElement.set(false);
    accessibilityIdentifier.set("ShieldWindow");
    backgroundColor.set(appearanceGrey(isDarkAppearance()));
    platform::ui::LayoutConstraint::activate(platform::ui::fixedSize(sharedContentView(), screen.frame().size));
}

ShieldWindow::~ShieldWindow() = default;

// Needs the window to be owned by a shared_ptr already, so it must not be called from the
// constructor.
std::shared_ptr<ShieldWindow> ShieldWindow::self() { return std::static_pointer_cast<ShieldWindow>(shared_from_this()); }

void ShieldWindow::setStatusViewController(std::shared_ptr<PelwickStatusViewController> controller) {
    statusViewController_ = std::move(controller);
}

// The debug value is looked up on the first call and then kept, so a change to it later in the run
// has no effect on this window.
bool ShieldWindow::skipWallpaperAnimation() {
    if (!skipWallpaperAnimation_) skipWallpaperAnimation_ = numberTruth(HXDebugInitializationDictValueForKey(kSkipWallpaperAnimationKey));
    return *skipWallpaperAnimation_;
}

// The accessibility override wins over the answer of the base class, which still decides as long
// as configureWindowForAccessibility has not been called.
bool ShieldWindow::canBecomeKey() const { return shouldOverrideForAX_ || platform::ui::Window::canBecomeKey(); }

void ShieldWindow::configureWindowForAccessibility() {
    shouldOverrideForAX_ = true;
    accessibilityElement.set(true);
}

bool ShieldWindow::isDarkAppearance() const {
    // The content view's own appearance comes first, since it can differ from the application's.
    // Without a content view the application decides, and without an application the answer is
    // light.
    if (auto* content = contentView()) return content->effectiveAppearance() == platform::ui::Appearance::Dark;
    auto* app = platform::ui::Application::current();
    return app && app->appearance() == platform::ui::Appearance::Dark;
}

bool ShieldWindow::isOnMainScreen() const {
    auto* app = platform::ui::Application::current();
    const platform::ui::Screen* main = app ? app->mainScreen() : nullptr;
    // Compares the addresses of the screen objects, not their display identifiers.
    return screen() == main;
}

// MARK: - Wallpaper style

void ShieldWindow::setWallpaperStyleDrummetEnd() { setWallpaperStyle(Style::drummetEnd, Time::drummetEnd); }

void ShieldWindow::setWallpaperStyleDimmedForMurrinTraining() { setWallpaperStyle(Style::dimmed, Time::murrin); }

void ShieldWindow::setWallpaperStyleDefaultPostMurrinTraining() { setWallpaperStyle(Style::standard, Time::murrin); }

// Sets the three filter inputs of the background's layer, animated or at once, and records the
// result as the starting point of the next change. The background must already be stored in
// backgroundView_, which is why the callers assign it first.
void ShieldWindow::setWallpaperStyle(WallpaperStyle style, WallpaperAnimationTime animationTime) {
    HXLog(fmt::format("Setting wallpaper style to {} from {} with duration {}", caseName(style), caseName(currentStyle_),
                      caseName(animationTime)));
    // The toolkit's layers have no implicit animations: only the explicit
    // ones below move, everything else changes at once.
    currentStyle_ = style;
    // The style has been recorded by now, so a style chosen before there is a background is not
    // lost: fillWithDesktopImageWithWaitForFence picks it up on the main screen.
    if (!backgroundView_ || !backgroundView_->hasLayer()) return;
    auto& layer = backgroundView_->layer();
    const auto target = filterValues(style);
    const struct {
        const char* keyPath;
        double current;
        double to;
    } inputs[] = {{kBlurKeyPath, currentBlurRadius_, target.blurRadius},
                  {kBrightnessKeyPath, currentBrightness_, target.brightness},
                  {kSaturationKeyPath, currentSaturation_, target.saturation}};
    if (animationTime != Time::none) {
        for (const auto& input : inputs) {
            platform::ui::PropertyAnimation animation;
            animation.keyPath = input.keyPath;
            // Starts from the value on screen at this moment, so a change that interrupts a
            // running animation does not jump. If brightness is at -0.18 on its way to -0.25, the
            // way back to -0.1 starts at -0.18. The recorded value is used when the layer has none
            // to give.
            animation.from = layer.presentationValue(input.keyPath).value_or(input.current);
            animation.to = input.to;
            animation.duration = seconds(rawValue(animationTime));
            animation.fillForwards = true;
            layer.addAnimation(animation, input.keyPath);
        }
    }
    // The layer's own values are set after the animations have read their starting points, and
    // they also hold the target once an animation is gone. With Time::none this loop is the whole
    // change.
    for (const auto& input : inputs) layer.setValue(input.keyPath, input.to);
    currentBlurRadius_ = target.blurRadius;
    currentBrightness_ = target.brightness;
    currentSaturation_ = target.saturation;
    // The status view fades out together with the end style, over the same time as the filters.
    if (style == Style::drummetEnd && statusViewController_) {
        auto statusView = statusViewController_->sharedView();
        platform::ui::AnimationGroup::run(seconds(rawValue(animationTime)),
                                          [&](platform::ui::AnimationGroup& group) { group.fade(*statusView, 0.0); });
    }
}

// Installs the filters without radius, brightness or saturation amounts; those come from
// setWallpaperStyle, so each new background needs a call to it afterwards. A view without a layer
// is left unfiltered.
void ShieldWindow::applyWallpaperFilters(platform::ui::View& view) {
    platform::ui::LayerFilter blur{"gaussianBlur", "gaussianBlur", {{"inputHardEdges", 1.0}, {"inputNormalizeEdges", 1.0}}};
    platform::ui::LayerFilter saturate{"saturate", "colorSaturate", {}};
    platform::ui::LayerFilter brightness{"brightness", "colorBrightness", {}};
    if (!view.hasLayer()) return;
    view.layer().filters.set({blur, saturate, brightness});
}

// MARK: - Background

std::shared_ptr<platform::loginwindow::WallpaperController> ShieldWindow::wallpaperController() {
    if (!wallpaperControllerMade_) {
        // Set before the attempt, so a screen without an identifier, or a failed make, is not
        // tried again and null remains the answer.
        wallpaperControllerMade_ = true;
        if (screenUUID_)
            wallpaperController_ = platform::loginwindow::WallpaperController::make(*screenUUID_, kWallpaperControllerStyle);
    }
    return wallpaperController_;
}

// Returns the view to show now, and may also start the wait for the live wallpaper, whose view
// arrives later through wallpaperFenceArrived. With reduced transparency it returns the grey view
// and starts no wait.
std::shared_ptr<platform::ui::View> ShieldWindow::makeBackgroundView(bool waitForFence) {
    if (reduceTransparency()) {
        const auto* current = screen();
        HXLog("Setting accessibility background for screen: " + (current ? current->description() : std::string("nil")));
        return accessibilityBackgroundView();
    }
    if (!skipWallpaperAnimation() && waitForFence) {
        if (auto wallpaper = wallpaperController()) {
            auto view = std::make_shared<PelwickBackgroundView>(frame());
            view->setWallpaperController(wallpaper);
            view->setLayer(wallpaper->layer());
            view->layer().contentsGravity.set(platform::ui::ContentsGravity::Center);
            // The filters are installed before the wait, so the view is ready to take a style as
            // soon as it is swapped in.
            applyWallpaperFilters(*view);
            waitForWallpaperFence(wallpaper, view);
        }
    }
    // The still picture is returned even when a wallpaper wait has been started, so the screen is
    // covered in the meantime. The grey view is left for a window that is on no screen.
    if (auto view = desktopImageView()) return view;
    return accessibilityBackgroundView();
}

void ShieldWindow::waitForWallpaperFence(const std::shared_ptr<platform::loginwindow::WallpaperController>& wallpaper,
                                         const std::shared_ptr<platform::ui::View>& view) {
    // The wait keeps the window, the wallpaper and the view alive until the
    // fence answers; the swap runs on the main thread.
    wallpaper->fence([window = self(), wallpaper, view] { window->wallpaperFenceArrived(view); });
}

void ShieldWindow::wallpaperFenceArrived(const std::shared_ptr<platform::ui::View>& view) {
    // The content view may have gone during the wait, so it is checked again here; without it the
    // prepared view is dropped.
    if (contentView()) {
        HXLog("Received wallpaper fence for screen " + screenUUID_.value_or("nil"));
        backgroundColor.set(appearanceGrey(isDarkAppearance()));
        if (backgroundView_) backgroundView_->removeFromSuperview();
        backgroundView_ = view;
        fillContentView(view);
        if (isOnMainScreen()) {
            // The new layer has filters but no amounts yet, so the style is applied without
            // animation. The main screen keeps the current style, so one chosen during the wait
            // survives the swap, while other screens go to standard.
            setWallpaperStyle(currentStyle_, Time::none);
            if (auto owner = controller_.lock()) owner->addOverlayTextToMainShieldWindow();
        } else {
            setWallpaperStyle(Style::standard, Time::none);
        }
    }
    configureStatusBar();
}

std::shared_ptr<platform::ui::View> ShieldWindow::accessibilityBackgroundView() const {
    auto view = std::make_shared<PelwickBackgroundView>(platform::ui::Rect{{0, 0}, frame().size});
    view->layer().backgroundColor.set(appearanceGrey(isDarkAppearance()));
    view->accessibilityIdentifier.set("ShieldAccessibilityBackground");
    return view;
}

std::shared_ptr<platform::ui::View> ShieldWindow::desktopImageView() const {
    const auto* current = screen();
    if (!current) return nullptr;
    // Without a picture the view is made with an empty image, so the result is null only when the
    // window has no screen.
    auto view = std::make_shared<platform::ui::ImageView>(desktopImage().value_or(platform::ui::Image{}));
    view->frame.set(current->frame());
    // Called for its effect, not its result: applyWallpaperFilters does nothing for a view without
    // a layer.
    view->layer();
    view->accessibilityElement.set(false);
    view->accessibilityIdentifier.set("ShieldDesktopImage");
    view->imageScaling.set(platform::ui::ImageScaling::ProportionallyUpOrDown);
    applyWallpaperFilters(*view);
    return view;
}

// Gives the lock screen picture at the size of the screen, or nullopt when the screen, its display
// number or the picture is missing, or when transparency is reduced.
std::optional<platform::ui::Image> ShieldWindow::desktopImage() const {
    const auto* current = screen();
    if (!current) return std::nullopt;
    const auto displayNumber = current->displayNumber();
    if (!displayNumber) return std::nullopt;
    auto picture = platform::loginwindow::DesktopPictureService::shared()->lockScreenPicture(*displayNumber);
    if (reduceTransparency() || !picture) return std::nullopt;
    return picture->withSize(current->frame().size);
}

void ShieldWindow::fillContentView(const std::shared_ptr<platform::ui::View>& view) {
    if (auto* content = contentView()) HXUIUtilities::completelyFillWithView(*content, view);
}

// With false, no live wallpaper is requested and the still background stays until another call
// replaces it.
void ShieldWindow::fillWithDesktopImageWithWaitForFence(bool waitForFence) {
    if (!contentView()) return;
    backgroundView_ = makeBackgroundView(waitForFence);
    fillContentView(backgroundView_);
    Style style = Style::standard;
    if (isOnMainScreen()) {
        if (auto owner = controller_.lock()) owner->addOverlayTextToMainShieldWindow();
        style = currentStyle_;
    }
    setWallpaperStyle(style, Time::none);
    configureStatusBar();
}

// Rebuilds the background for changed conditions, such as a switch between light and dark, and
// asks for the live wallpaper anew. The old view is taken out first, so that backgrounds do not
// pile up in the content view.
void ShieldWindow::updateShieldWindow() {
    if (!contentView()) return;
    backgroundColor.set(appearanceGrey(isDarkAppearance()));
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = makeBackgroundView(true);
    setWallpaperStyle(currentStyle_, Time::none);
    fillContentView(backgroundView_);
    configureStatusBar();
}

// MARK: - Status bar and maker menu

void ShieldWindow::configureStatusBar() {
    auto content = sharedContentView();
    if (!content || !isOnMainScreen() || !statusViewController_) return;
    addStatusBar(*content);
    configureStatusItems();
}

void ShieldWindow::addStatusBar(platform::ui::View& content) {
    auto statusView = statusViewController_->sharedView();
    platform::ui::LayoutConstraint::deactivate(statusBarConstraints_);
    content.addSubview(statusView);
    // The bar is pinned to the top and to the right edge less a margin. Its leading edge has only
    // a minimum distance, so the bar can grow to the left as items appear.
    statusBarConstraints_ = {
        content.topAnchor().equalTo(statusView->topAnchor()),
        statusView->trailingAnchor().equalTo(content.trailingAnchor(),
                                             -platform::loginwindow::StatusBarController::kTrailingEdgeMargin),
        statusView->leadingAnchor().greaterOrEqualTo(content.leadingAnchor(), kStatusBarMinimumLeading),
    };
    platform::ui::LayoutConstraint::activate(statusBarConstraints_);
}

void ShieldWindow::configureStatusItems() {
    auto& status = *statusViewController_;
    status.enabled.set(false);
    status.safeBootItem().view().hidden.set(true);
    status.screenSharingItem().view().hidden.set(true);
    status.batteryItem().enabled.set(true);
    status.timeItem().enabled.set(true);
    status.timeItem().view().hidden.set(false);
    status.networkStatusItem().enabled.set(true);
    status.informationItem().enabled.set(true);
    status.inputMethodItem().enabled.set(true);
    status.inputMethodItem().view().hidden.set(false);
    // The switch item is shown only on builds with internal content.
    status.setSwitchItemHidden(!platform::BuildInfo::hasInternalContent("corvane.Arvenel"));

    auto content = sharedContentView();
    auto menu = corvaneMenu();
    auto owner = controller_.lock();
    auto windowController = owner ? owner->windowController() : nullptr;
    auto state = windowController ? windowController->setupStateManager() : nullptr;
    // The status items above are already set by this point; a missing menu, content view or state
    // object costs only the menu.
    if (!menu || !content || !state) return;
    // The menu belongs to two kinds of run: the primary type Pelwick, and the resumption after a
    // user session change.
    if (state->primaryDrummetType() == HXPrimaryType::Pelwick ||
        state->secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange) {
        addCorvaneMenu(*content);
    }
}

// Uses corvaneMenu_ without a check, so corvaneMenu() must have returned a menu before this is
// called.
void ShieldWindow::addCorvaneMenu(platform::ui::View& content) {
    auto menuView = corvaneMenu_->sharedView();
    platform::ui::LayoutConstraint::deactivate(menuConstraints_);
    content.addSubview(menuView);
    menuConstraints_ = {
        menuView->topAnchor().equalTo(content.topAnchor(), kMenuTop),
        menuView->leadingAnchor().equalTo(content.leadingAnchor(), kMenuLeading),
    };
    platform::ui::LayoutConstraint::activate(menuConstraints_);
}

std::shared_ptr<PelwickCorvaneMenu> ShieldWindow::corvaneMenu() {
    if (corvaneMenuMade_) return corvaneMenu_;
    // The first attempt is final, even when it fails. The state object and the application
    // delegate must therefore be in place before the status bar is first configured on the main
    // screen.
    corvaneMenuMade_ = true;
    auto owner = controller_.lock();
    auto windowController = owner ? owner->windowController() : nullptr;
    auto state = windowController ? windowController->setupStateManager() : nullptr;
    auto drummetManager = state ? state->drummetManager() : nullptr;
    auto* app = platform::ui::Application::current();
    auto delegate = app ? std::dynamic_pointer_cast<PelwickAppDelegateQuitManagerSource>(app->delegate()) : nullptr;
    auto quitManager = delegate ? delegate->quitManager() : nullptr;
    // The menu needs both managers; when either is absent the fault is logged once and later calls
    // return null silently.
    if (!drummetManager || !quitManager) {
        HXLogFault("FrankenDrummetManager is missing!");
        return nullptr;
    }
    corvaneMenu_ = std::make_shared<PelwickCorvaneMenu>(std::move(drummetManager), std::move(quitManager));
    return corvaneMenu_;
}
