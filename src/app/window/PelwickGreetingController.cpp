/*
 * Decides whether the greeting is shown, builds its window, and hands over to the setup window
 * once the greeting is dismissed. The welcome view and the animation provider live in the shared
 * bookends object, so a rebuilt window takes over the ones already running. Ending without the
 * person takes two steps: the timer only raises a flag, and the next finished animation cycle acts
 * on it. Both ways out meet in helloWindowDismissed, reached through the greeting window's
 * notification. setupHelloWindow must come before startHelloScreen, which does nothing without a
 * window.
 */
#include "app/window/PelwickGreetingController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/HXUIUtilities.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/StringTable.h"
#include "platform/greeting/BookendViewProvider.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/greeting/GreetingWindow.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/controls/ImageView.h"

namespace {

// The canonical identifier of the first preferred language, or nothing.
std::optional<std::string> currentISOLanguageCode() {
    const auto languages = platform::StringTable::preferredLanguages();
    if (languages.empty()) return std::nullopt;
    return languages.front();
}

}  // namespace

PelwickGreetingController::PelwickGreetingController(std::weak_ptr<PelwickWindowController> windowController,
                                                     std::weak_ptr<PelwickShieldWindowsController> shields,
                                                     std::shared_ptr<PelwickBookendViews> bookends)
    : windowController_(std::move(windowController)), shields_(std::move(shields)), bookends_(std::move(bookends)) {}

// A pending timer is cancelled here; its callback holds only a weak pointer, so it never keeps
// this object alive.
PelwickGreetingController::~PelwickGreetingController() {
    if (helloAnimationTimer_) helloAnimationTimer_->invalidate();
}

platform::ui::Window* PelwickGreetingController::helloWindow() const { return helloWindow_.get(); }

bool PelwickGreetingController::shouldShowHello() {
    auto controller = windowController_.lock();
    auto state = controller ? controller->setupStateManager() : nullptr;
    // Without a window controller or state manager the type falls back to MiniDrummet, which makes
    // the answer no.
    const auto primary = state ? state->primaryDrummetType() : HXPrimaryType::MiniDrummet;
    const auto secondary = state ? state->secondaryDrummetType() : HXSecondaryType::None;
    const bool languageChooserMayReturn = HXLanguageChooserReturnAllowed();
    const bool show =
        primary == HXPrimaryType::Pelwick && secondary != HXSecondaryType::ResumeDrummet && !languageChooserMayReturn;
    const char* reason = "";
    // These tests mirror the three conditions of show, so the reason stays empty only when the
    // greeting is shown. The first match wins: a resume drummet that is also not running as
    // Pelwick is logged under the resume reason.
    if (secondary == HXSecondaryType::ResumeDrummet) {
        reason = "because secondary type is resume drummet";
    } else if (primary != HXPrimaryType::Pelwick) {
        reason = "because not running as pelwick";
    } else if (languageChooserMayReturn) {
        reason = "because it was seen already";
    }
    HXLOGF_AT("-[PelwickWindowController shouldShowHello]", "{} hello {}", show ? "Showing" : "Skipping", reason);
    return show;
}

void PelwickGreetingController::setupHelloWindow() {
    platform::assertMainThread("-[PelwickWindowController setupHelloWindow]");
    auto* app = platform::ui::Application::current();
    const auto* main = app ? app->mainScreen() : nullptr;
    // Without a main screen nothing is touched, so a greeting window built earlier stays in place.
    if (!main) return;
    auto shields = shields_.lock();
    const auto desktopImage = shields ? shields->desktopImageForMainScreen() : std::nullopt;

    helloWindow_ = std::make_shared<platform::greeting::GreetingWindow>(*main);
    auto controller = windowController_.lock();
    auto* setupWindow = controller ? controller->setupWindow() : nullptr;
    helloWindow_->level.set(setupWindow ? setupWindow->level() : PelwickWindow::kSetupWindowLevel);
    helloWindow_->accessibilityLabel.set(PelwickStrings::localized(kAccessibilityLabelKey));

    // On a rebuild the existing view is kept, together with the button label it last received, and
    // is not configured again.
    if (!bookends_->welcomeView) {
        bookends_->welcomeView = std::make_shared<platform::greeting::WelcomeView>();
        bookends_->welcomeView->configure();
    }
    auto content = helloWindow_->sharedContentView();
    auto background = std::make_shared<platform::ui::ImageView>(desktopImage.value_or(platform::ui::Image{}));
    background->imageScaling.set(platform::ui::ImageScaling::AxesIndependently);
    background->accessibilityIdentifier.set("HelloBackground");
    HXUIUtilities::completelyFillWithView(*content, background);

    // A running timer is left alone, so the two minutes count from the first set-up and not from
    // the last display change. After it has fired the pointer is empty, and a rebuild then arms a
    // new timer that merely sets a flag already true.
    if (!helloAnimationTimer_) scheduleHelloAnimationTimer();
    // Remembered before the provider is made, because only a new provider may be started below;
    // one taken over from an earlier window has already been started.
    const bool madeProvider = !bookends_->bookendViewProvider;
    if (madeProvider) makeBookendViewProvider();
    auto provider = bookends_->bookendViewProvider;
    auto welcomeView = bookends_->welcomeView;
    auto providerView = provider->view();
    // After a rebuild both views still belong to the previous window's content, so they are
    // detached before being placed in the new one.
    providerView->removeFromSuperview();
    welcomeView->removeFromSuperview();

    if (desktopImage) {
        // Runs off the main thread. The task holds its own reference to the provider and its own
        // image value, so neither depends on this method still running. Nothing waits for it, so
        // the animation may start before the background is set.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([provider, image = *desktopImage] {
            provider->setBackgroundData(image);
        });
    }

    providerView->frame.set({{0, 0}, main->frame().size});
    content->addSubview(welcomeView);
    // The animation goes beneath the welcome view so that it does not cover the continue button.
    content->addSubview(providerView, platform::ui::View::Place::Below, welcomeView.get());
    auto constraints = platform::ui::centred(providerView, content);
    constraints.push_back(welcomeView->centerXAnchor().equalTo(content->centerXAnchor()));
    // The provider's view keeps the main screen's size.
    for (auto& c : platform::ui::fixedSize(providerView, main->frame().size)) constraints.push_back(c);
    platform::ui::LayoutConstraint::activate(constraints);

    if (madeProvider) provider->startAnimation();
    observeDismissal();
}

void PelwickGreetingController::scheduleHelloAnimationTimer() {
    std::weak_ptr<PelwickGreetingController> weak = weak_from_this();
    // Raising the flag instead of dismissing lets the current cycle play out. If cycles ended at
    // 50, 100 and 150 seconds, the flag would go up at 120 and the greeting would leave at 150.
    helloAnimationTimer_ = platform::Timer::schedule(kHelloAnimationTimeout, false, [weak](platform::Timer& timer) {
        timer.invalidate();
        auto strong = weak.lock();
        if (!strong) return;
        strong->shouldEndHelloAnimation_ = true;
        strong->helloAnimationTimer_.reset();
    });
}

void PelwickGreetingController::makeBookendViewProvider() {
    std::weak_ptr<PelwickGreetingController> weak = weak_from_this();
    std::vector<std::string> firstLanguages;
    // The list holds one language, or none when there is no preferred language.
    if (auto language = currentISOLanguageCode()) firstLanguages.push_back(*language);
    platform::greeting::BookendCallbacks callbacks;
    // The provider is owned through the bookends, which this controller holds, so strong captures
    // in these callbacks would form a cycle.
    callbacks.uiUpdate = [weak](const std::string& language) {
        if (auto strong = weak.lock()) strong->languageShown(language);
    };
    callbacks.didFinish = [weak] {
        if (auto strong = weak.lock()) strong->animationCycleFinished();
    };
    bookends_->bookendViewProvider = platform::greeting::BookendViewProvider::make(
        platform::greeting::BookendKind::Greeting, std::move(firstLanguages), std::move(callbacks));
}

void PelwickGreetingController::languageShown(const std::string& language) {
    auto welcomeView = bookends_->welcomeView;
    // The provider outlives the dismissal, which clears the welcome view, so a late language
    // change has to be ignored.
    if (!welcomeView) return;
    const auto title = platform::greeting::GreetingTexts::localizedString(
        platform::greeting::GreetingTexts::kContinueButtonKey, language);
    // A language without a translation gives an empty label. The writing direction follows the
    // language on screen, not the one the application runs in.
    welcomeView->setButtonLabel(title.value_or(std::string()),
                                platform::greeting::GreetingTexts::writingDirection(language));
}

void PelwickGreetingController::animationCycleFinished() {
    if (!shouldEndHelloAnimation_) return;
    // This only starts the exit; the clean-up waits for the dismissal notification.
    if (auto welcomeView = bookends_->welcomeView) welcomeView->animateOut();
}

void PelwickGreetingController::observeDismissal() {
    // One observation serves every greeting window, also those rebuilt
    // after a display change.
    if (dismissalObservation_) return;
    std::weak_ptr<PelwickGreetingController> weak = weak_from_this();
    dismissalObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::greeting::GreetingWindow::kDidDismissNotification, nullptr,
        [weak](const platform::Notification&) {
            if (auto strong = weak.lock()) strong->helloWindowDismissed();
        });
}

void PelwickGreetingController::startHelloScreen() {
    if (!helloWindow_) return;
    helloWindow_->makeKeyAndOrderFront();
    helloWindow_->makeFirstResponder(helloWindow_->contentView());
}

// The timer is stopped first so that it cannot fire during the handover. Dropping the observation
// makes this a one-time step. Clearing the welcome view comes last and also lifts the block in
// PelwickRemoteUIContentController, so remote content requested while setupMainWindow runs is
// still refused.
void PelwickGreetingController::helloWindowDismissed() {
    if (helloAnimationTimer_) helloAnimationTimer_->invalidate();
    helloAnimationTimer_.reset();
    if (auto controller = windowController_.lock()) controller->setupMainWindow();
    dismissalObservation_.reset();
    bookends_->welcomeView.reset();
}
