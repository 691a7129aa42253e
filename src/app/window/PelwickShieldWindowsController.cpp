/*
 * Keeps a shield window on each screen and swaps the whole set when the displays change or the
 * shields turn to the desktop picture. Both paths copy the old list, call makeShieldWindows() and
 * then order the copy out, while a theme or transparency change only updates the present windows.
 * The window, greeting and closing controllers are held weakly and locked at each use, so every
 * method copes with one that is absent. A nonzero spid_ means that the window-server space exists,
 * and from then on each rebuild adds its windows to it. Delayed work and callbacks hold this
 * object through weak_from_this(), so it must be owned by a shared_ptr.
 */
#include "app/window/PelwickShieldWindowsController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/PelwickClosingScreensController.h"
#include "app/window/PelwickGreetingController.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "app/window/ShieldWindow.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowServer.h"
#include "platform/ui/controls/TextField.h"

#include <unistd.h>

PelwickShieldWindowsController::PelwickShieldWindowsController(std::weak_ptr<PelwickWindowController> windowController)
    : windowController_(std::move(windowController)) {}

PelwickShieldWindowsController::~PelwickShieldWindowsController() = default;

void PelwickShieldWindowsController::setGreetingController(std::weak_ptr<PelwickGreetingController> greeting) {
    greeting_ = std::move(greeting);
}

// Read in two places: a rebuild asks it for the fence flag, and rebuildBookendWindows() asks it
// for the window to bring back after a display change.
void PelwickShieldWindowsController::setClosingScreensController(
    std::weak_ptr<PelwickClosingScreensController> closing) {
    closing_ = std::move(closing);
}

// Without a window controller the answer is false, so new shields are shown.
bool PelwickShieldWindowsController::windowsHiddenMode() const {
    auto controller = windowController();
    return controller && controller->windowsHiddenMode();
}

// Falls back to the constant while there is no setup window, so shields can be given a level
// before it exists. With a setup window at level 10 the shields are made at 9.
int PelwickShieldWindowsController::setupWindowLevel() const {
    auto controller = windowController();
    auto* window = controller ? controller->setupWindow() : nullptr;
    return window ? window->level() : PelwickWindow::kSetupWindowLevel;
}

// MARK: - Shield windows

std::shared_ptr<ShieldWindow> PelwickShieldWindowsController::getShieldWindowForScreen(
    const platform::ui::Screen& screen) {
    return std::make_shared<ShieldWindow>(screen, setupWindowLevel() - 1, weak_from_this());
}

// Fills the list from scratch but orders nothing out. A caller that replaces shields already on
// screen must copy shieldWindows_ first and order that copy out afterwards, because clear() drops
// the list's hold on them.
void PelwickShieldWindowsController::makeShieldWindows() {
    platform::assertMainThread("-[PelwickWindowController _makeShieldWindows]");
    observeReduceTransparency();
    auto* app = platform::ui::Application::current();
    shieldWindows_.clear();
    if (!app) return;
    auto controller = windowController();
    auto closing = closing_.lock();
    // False only when the closing controller already has a welcome window; a missing closing
    // controller counts as having none. The value is the same for every screen of one rebuild.
    const bool waitForFence = !closing || !closing->welcomeWindow();
    for (const auto& screen : app->screens()) {
        auto shield = getShieldWindowForScreen(*screen);
        if (controller) shield->setDelegate(controller);
        shieldWindows_.push_back(shield);
        // The main screen is recognised by pointer identity. The overlay text, the status bar and
        // mainShieldWindow() all work on the shield kept here.
        if (screen.get() == app->mainScreen()) mainShieldWindow_ = shield;
        if (usesDesktopImage()) shield->fillWithDesktopImageWithWaitForFence(waitForFence);
        // In hidden mode the shield is still made and listed, so that
        // setShieldWindowsHidden(false) can show it later. Otherwise each shield asks to be key in
        // turn, which is why handleDisplaysChanged() brings the foreground window back afterwards.
        if (!windowsHiddenMode()) shield->makeKeyAndOrderFront();
    }
    // The space holds windows by number, so freshly made shields have to be added again after each
    // rebuild.
    if (spid_ != 0) addWindowsToUnmanagedSpace();
}

// A borrowed pointer: a rebuild can put another shield in its place and release this one. Use
// sharedMainShieldWindow() to hold on to it.
platform::ui::Window* PelwickShieldWindowsController::mainShieldWindow() const { return mainShieldWindow_.get(); }

void PelwickShieldWindowsController::setShieldWindowsHidden(bool hidden) {
    for (const auto& shield : shieldWindows_) {
        if (hidden) {
            shield->orderOut();
        } else {
            shield->makeKeyAndOrderFront();
        }
    }
}

// Takes the list as an argument because, by the time it is called, shieldWindows_ already holds
// the new windows.
void PelwickShieldWindowsController::orderOut(const std::vector<std::shared_ptr<ShieldWindow>>& windows) {
    for (const auto& shield : windows) shield->orderOut();
}

void PelwickShieldWindowsController::updateShieldWindows() {
    for (const auto& shield : shieldWindows_) shield->updateShieldWindow();
}

void PelwickShieldWindowsController::observeReduceTransparency() {
    // Each rebuild comes through here, and this check keeps it to a single subscription.
    if (reduceTransparencyObservation_.active()) return;
    std::weak_ptr<PelwickShieldWindowsController> weak = weak_from_this();
    reduceTransparencyObservation_ =
        platform::accessibility::AccessibilitySettings::shared().reduceTransparencyChanged.connect([weak] {
            if (auto strong = weak.lock()) strong->appearanceChanged();
        });
}

void PelwickShieldWindowsController::appearanceChanged() {
    if (!usesDesktopImage()) return;
    std::weak_ptr<PelwickShieldWindowsController> weak = weak_from_this();
    // Runs in a later turn of the main queue and walks the list as it is then, so a rebuild made
    // in between gets its new windows updated, not the old ones.
    platform::DispatchQueue::main()->async([weak] {
        if (auto strong = weak.lock()) strong->updateShieldWindows();
    });
}

void PelwickShieldWindowsController::switchToDesktopImage() {
    HXLOG_AT("-[PelwickWindowController switchToDesktopImage]", "Setting shield windows to specified image");
    // Must come before makeShieldWindows(), which reads the flag to decide whether to fill each
    // new shield with the picture.
    setUsesDesktopImage(true);
    // The old windows would otherwise stay on screen behind the new ones.
    const auto previous = shieldWindows_;
    makeShieldWindows();
    orderOut(previous);
}

// MARK: - Display changes

void PelwickShieldWindowsController::handleDisplaysChanged() {
    constexpr const char* kName = "-[PelwickWindowController _handleDisplaysChanged]";
    platform::assertMainThread(kName);
    HXLOG_AT(kName, "Displays changed, refreshing windows");
    auto* app = platform::ui::Application::current();
    auto controller = windowController();
    auto* setupWindow = controller ? controller->setupWindow() : nullptr;
    // A try that fails here leaves the old shields untouched and schedules the next one. If the
    // screens come back after 0.6 seconds, the tries at 0, 0.25 and 0.5 seconds fail and the one
    // at 0.75 does the work. The chain ends with the first success or when this object is gone.
    // Past this check controller is non-null too, since setupWindow came from it.
    if (!app || app->screens().empty() || !setupWindow || !setupWindow->screen()) {
        HXLOG_AT(kName, "Displays changed, but the necessary screens aren't available.  Try again in .25 seconds...");
        std::weak_ptr<PelwickShieldWindowsController> weak = weak_from_this();
        platform::DispatchQueue::main()->asyncAfter(kDisplayRetryDelay, [weak] {
            if (auto strong = weak.lock()) strong->handleDisplaysChanged();
        });
        return;
    }
    // The new windows come up before the old ones go, so the screens are
    // never bare.
    const auto previous = shieldWindows_;
    makeShieldWindows();
    orderOut(previous);
    // Follows the rebuild, which may have replaced the main shield.
    controller->centerInMainWindow();
    if (!windowsHiddenMode()) rebuildBookendWindows();
}

// Brings back one foreground window, tried in the order greeting, welcome window, setup window.
// The greeting counts only while it is visible, whereas a welcome window counts as soon as it
// exists.
void PelwickShieldWindowsController::rebuildBookendWindows() {
    auto greeting = greeting_.lock();
    auto* hello = greeting ? greeting->helloWindow() : nullptr;
    if (hello && hello->isVisible()) {
        hello->orderOut();
        greeting->setupHelloWindow();
        // The window is asked for again because setupHelloWindow() may have replaced the one hello
        // points to.
        if (auto* rebuilt = greeting->helloWindow()) rebuilt->makeKeyAndOrderFront();
        return;
    }
    auto closing = closing_.lock();
    if (auto* welcome = closing ? closing->welcomeWindow() : nullptr) {
        welcome->orderOut();
        closing->prepareWelcomeTextViewAndWindowWithAnimation(false, false);
        return;
    }
    auto controller = windowController();
    if (auto* setupWindow = controller ? controller->setupWindow() : nullptr) setupWindow->makeKeyAndOrderFront();
}

// MARK: - Overlay text

platform::ui::View& PelwickShieldWindowsController::overlayTextView() {
    // The view and its label are made together on first use, so a non-null view means the label
    // exists as well.
    if (!overlayTextView_) {
        overlayTextView_ = std::make_shared<platform::ui::View>();
        overlayTextView_->accessibilityIdentifier.set("ShieldOverlayText");
        overlayTextField_ = platform::ui::TextField::wrappingLabel({});
        overlayTextField_->accessibilityIdentifier.set("ShieldOverlayTextField");
        overlayTextField_->alignment.set(platform::ui::TextAlignment::Center);
        overlayTextField_->textColor.set(platform::ui::Color::white());
        overlayTextField_->font.set(platform::ui::Font::system(kOverlayFontSize));
        overlayTextView_->addSubview(overlayTextField_);
        platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(overlayTextField_, overlayTextView_));
    }
    return *overlayTextView_;
}

platform::ui::TextField& PelwickShieldWindowsController::overlayTextField() {
    // Called for its side effect of making the label, without which the dereference below could
    // hit a null pointer.
    overlayTextView();
    return *overlayTextField_;
}

void PelwickShieldWindowsController::addOverlayTextToMainShieldWindow() {
    auto content = mainShieldWindow_ ? mainShieldWindow_->sharedContentView() : nullptr;
    if (!content) return;
    auto controller = windowController();
    auto* setupWindow = controller ? controller->setupWindow() : nullptr;
    const platform::ui::Size setupSize = setupWindow ? setupWindow->frame().size
                                                     : platform::ui::Size{PelwickWindowController::kContentWidth,
                                                                          PelwickWindowController::kContentHeight};
    const platform::ui::Size shieldSize = mainShieldWindow_->frame().size;
    auto& view = overlayTextView();
    // Centred, 10 points under the bottom edge of the centred setup window
    // (y grows downward).
    const double width = setupSize.width;
    // With a shield of 1440 by 900 and a setup window of 800 by 600, x is (1440 - 800) / 2 = 320
    // and y is (900 + 600) / 2 + 10 = 760. The sizes are those at the time of the call.
    view.frame.set({(shieldSize.width - width) / 2, (shieldSize.height + setupSize.height) / 2 + kOverlayGap, width,
                    kOverlayHeight});
    content->addSubview(view.sharedView());
}

void PelwickShieldWindowsController::setShieldTextPrevious(const std::string& previous, const std::string& next) {
    platform::assertMainThread("-[PelwickWindowController _setShieldTextPrevious:next:]");
    // Makes the label if need be, so the text can change before the overlay has been placed on a
    // shield.
    auto& field = overlayTextField();
    if (!previous.empty()) {
        auto controller = windowController();
        auto pane = controller ? controller->currentViewController() : nullptr;
        const bool currentHasText = pane && !pane->shieldText().empty();
        if (!currentHasText) {
            platform::ui::AnimationGroup::run(kShieldTextFadeOut,
                                              [&](platform::ui::AnimationGroup& group) { group.fade(field, 0.0); });
        }
        return;
    }
    platform::ui::AnimationGroup::run(platform::ui::AnimationGroup::kDefaultDuration,
                                      [&](platform::ui::AnimationGroup& group) { group.fade(field, 1.0); });
    field.stringValue.set(next);
}

// MARK: - The per-user run's space

void PelwickShieldWindowsController::prepareUnmanagedSpace() {
    auto* app = platform::ui::Application::current();
    if (!app) return;
    auto& server = app->windowServer();
    if (spid_ == 0) {
        const auto options = platform::Value::dictionary({
            {"uuid", kSpaceName},
            {"pid", platform::Value::array({static_cast<std::int64_t>(::getpid())})},
            {"type", kUnmanagedSpaceType},
            {"name", kSpaceName},
        });
        spid_ = server.createSpace(kUnmanagedSpaceKind, options);
        // The id stays 0 after a failure, so the next call tries to create the space again.
        if (spid_ == 0) HXLOG_AT("-[PelwickWindowController prepareUnmanagedSpace]", "MiniDrummet: Can't enter unmanaged space");
    }
    // Covers the windows made before the space existed; later shields are added by
    // makeShieldWindows().
    addWindowsToUnmanagedSpace();
    server.showSpace(spid_);
}

void PelwickShieldWindowsController::addWindowsToUnmanagedSpace() {
    auto* app = platform::ui::Application::current();
    if (!app) return;
    std::vector<std::uint32_t> numbers;
    for (const auto& shield : shieldWindows_) numbers.push_back(shield->windowNumber());
    auto controller = windowController();
    if (auto* setupWindow = controller ? controller->setupWindow() : nullptr) numbers.push_back(setupWindow->windowNumber());
    app->windowServer().addWindowsToSpace(numbers, spid_);
}

void PelwickShieldWindowsController::raiseUnmanagedSpaceToSetupLevel() {
    auto* app = platform::ui::Application::current();
    if (!app || spid_ == 0) return;
    app->windowServer().setSpaceAbsoluteLevel(spid_, kSetupAssistantSpaceLevel);
}

// MARK: - Pictures and the status bar

std::optional<platform::ui::Image> PelwickShieldWindowsController::desktopImageForMainScreen() const {
    auto* app = platform::ui::Application::current();
    const auto* main = app ? app->mainScreen() : nullptr;
    // The picture is looked up by display number, so a main screen without one yields nothing, as
    // does a missing application or picture.
    if (!main || !main->displayNumber()) return std::nullopt;
    auto picture = platform::loginwindow::DesktopPictureService::shared()->lockScreenPicture(*main->displayNumber());
    if (!picture) return std::nullopt;
    return picture->withSize(main->frame().size);
}

std::shared_ptr<PelwickStatusViewController> PelwickShieldWindowsController::statusViewController() const {
    return mainShieldWindow_ ? mainShieldWindow_->statusViewController() : nullptr;
}
