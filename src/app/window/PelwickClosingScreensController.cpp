/*
 * Decides whether setup ends with a closing screen, builds that screen and then quits.
 * prepareToExit enters a dispatch group and fetches the final desktop picture; its arrival builds
 * the window on the main queue and starts the provider's animation. The provider's callbacks drive
 * the cross-fade from the setup window, and the end of the animation leaves the group. readyToExit
 * waits for the group before it offers the button, so it must come after prepareToExit. Dismissing
 * the welcome view leads to exit().
 */
#include "app/window/PelwickClosingScreensController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickBookendViews.h"
#include "app/window/PelwickShieldWindowsController.h"
#include "app/window/PelwickWindow.h"
#include "app/window/PelwickWindowController.h"
#include "app/window/ShieldWindow.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/foundation/StringTable.h"
#include "platform/greeting/BookendViewProvider.h"
#include "platform/greeting/GreetingTexts.h"
#include "platform/greeting/WelcomeView.h"
#include "platform/loginwindow/DesktopPictureService.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"

namespace {

// The log lines carry method names of PelwickWindowController, not of this class, so search the
// log for those.
constexpr const char* kShouldSkipName = "-[PelwickWindowController shouldSkipWelcomeToKivo]";
constexpr const char* kFinalImageName = "-[PelwickWindowController _finalDesktopImageForMainScreenWithCompletion:]";

// The closing window of a first boot: borderless, over the main screen,
// transparent where nothing is drawn, able to take the keyboard.
class PelwickWelcomeWindow : public platform::ui::Window {
public:
    explicit PelwickWelcomeWindow(platform::ui::Rect frame) : platform::ui::Window(frame, platform::ui::Borderless) {
        opaque.set(false);
        backgroundColor.set(platform::ui::Color::clear());
        canBecomeVisibleWithoutLogin.set(true);
        accessibilityIdentifier.set("WelcomeWindow");
    }
    bool canBecomeKey() const override { return true; }
};

// The language identifier of the current locale.
std::string localeLanguage() {
    const auto languages = platform::StringTable::preferredLanguages();
    // Calling front() on an empty list is undefined, hence the fixed fallback.
    return languages.empty() ? std::string("en") : languages.front();
}


}  // namespace

// The two controllers are held weakly and locked at each use, so code here has to cope with either
// being gone. The bookends are shared with the greeting and dereferenced without a check, so they
// must not be null.
PelwickClosingScreensController::PelwickClosingScreensController(std::weak_ptr<PelwickWindowController> windowController,
                                                                 std::weak_ptr<PelwickShieldWindowsController> shields,
                                                                 std::shared_ptr<PelwickBookendViews> bookends)
    : windowController_(std::move(windowController)),
      shields_(std::move(shields)),
      bookends_(std::move(bookends)),
      welcomeDispatchGroup_(std::make_shared<platform::DispatchGroup>()) {}

PelwickClosingScreensController::~PelwickClosingScreensController() = default;

// MARK: - Whether to show it

bool PelwickClosingScreensController::shouldSkipWelcomeToKivo() {
    // The tests run in order, and the first that matches decides and logs its reason.
    // prepareToExit and readyToExit both ask afresh, so nothing here may change state.
    auto controller = windowController_.lock();
    auto flow = controller ? controller->flowController() : nullptr;
    auto state = controller ? controller->setupStateManager() : nullptr;
    auto skip = [](const char* why) {
        HXLOG_AT(kShouldSkipName, why);
        return true;
    };
    // A flow without a first item still gets the closing screen when skipToWelcome() is set. With
    // no flow at all this test is passed over.
    if (flow && !flow->hasFirstFlowItem() && !flow->skipToWelcome())
        return skip("Skipping Welcome to Kivo due to not having a first flow item");
    // The remaining tests all ask the setup state; without one the screen is shown.
    if (!state) return false;
    if (HXNeighbourDefaults::wareportWillLaunch(state->wareportManager().get()))
        return skip("Skipping Welcome to Kivo due to wareport needing to run");
    if (state->secondaryDrummetType() == HXSecondaryType::ForceMDMEnrollment)
        return skip("Skipping Welcome to Kivo due to ForceMDMDrummet");
    if (state->secondaryDrummetType() == HXSecondaryType::MDMMigration)
        return skip("Skipping Welcome to Kivo due to MDMMigration");
    if (HXNeighbourDefaults::shouldAutoAdvance(state->autoAdvanceManager().get()))
        return skip("Skipping Welcome to Kivo due to auto advance");
    if (HXNeighbourDefaults::skipKeyManager(state->mdmSkipKeyManager())->shouldSkipPane(PelwickSkipKey::Welcome))
        return skip("Skipping Welcome to Kivo due to Zelt");
    return false;
}

// MARK: - End of setup

void PelwickClosingScreensController::prepareToExit() {
    if (shouldSkipWelcomeToKivo()) return;
    // The build step makes a provider or welcome view only where none exists, so without these
    // resets it would go on using the greeting's, whose callbacks do not lead here.
    bookends_->bookendViewProvider.reset();
    bookends_->welcomeView.reset();
    // The group is entered before the picture is fetched, so a readyToExit that arrives during the
    // fetch has something to wait for. The flag keeps it to one enter, since
    // welcomeAnimationFinished leaves only once and a second enter would keep the group from
    // emptying.
    if (!welcomeGroupEntered_) {
        welcomeGroupEntered_ = true;
        welcomeDispatchGroup_->enter();
    }
    std::weak_ptr<PelwickClosingScreensController> weak = weak_from_this();
    finalDesktopImageForMainScreenWithCompletion([weak](std::optional<platform::ui::Image> image) {
        auto strong = weak.lock();
        if (!strong) return;
        strong->welcomeBackgroundImage_ = std::move(image);
        strong->prepareWelcomeTextViewAndWindowWithAnimation(true, true);
    });
    dismissalObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::greeting::WelcomeView::kDidDismissNotification, nullptr, [weak](const platform::Notification&) {
            if (auto strong = weak.lock()) strong->exit();
        });
}

void PelwickClosingScreensController::readyToExit() {
    if (shouldSkipWelcomeToKivo()) {
        exit();
        return;
    }
    std::weak_ptr<PelwickClosingScreensController> weak = weak_from_this();
    // The block runs on the main queue once the group is empty, which is after the closing
    // animation's first finish. If that has already happened, it is queued straight away.
    welcomeDispatchGroup_->notify(platform::DispatchQueue::main(), [weak] {
        if (auto strong = weak.lock()) strong->offerGetStarted();
    });
}

void PelwickClosingScreensController::offerGetStarted() {
    const auto language = localeLanguage();
    if (auto welcomeView = bookends_->welcomeView) {
        welcomeView->setButtonLabel(PelwickStrings::localized(kGetStartedKey), platform::greeting::GreetingTexts::writingDirection(language));
    }
    platform::accessibility::AccessibilityAnnouncer::shared().post(PelwickStrings::localized(kWelcomeHelpKey),
                                                                   platform::accessibility::AnnouncementPriority::High);
}

void PelwickClosingScreensController::exit() {
    auto shields = shields_.lock();
    // beginCrossFade makes the same wallpaper change, but a run that skips the closing screen
    // never gets there, so it is made here too.
    if (auto main = shields ? shields->sharedMainShieldWindow() : nullptr) main->setWallpaperStyleDrummetEnd();
    dismissalObservation_.reset();
    PelwickWindowController::quitApplication();
}

// MARK: - The final desktop picture

void PelwickClosingScreensController::finalDesktopImageForMainScreenWithCompletion(
    std::function<void(std::optional<platform::ui::Image>)> handler) {
    auto* app = platform::ui::Application::current();
    const auto* main = app ? app->mainScreen() : nullptr;
    // Without a main screen the request still goes out, for display 0 and with an empty size.
    // Number and size are read now and carried as values, so the reply does not touch a screen
    // that may have changed.
    const std::uint32_t displayNumber = main ? main->displayNumber().value_or(0) : 0;
    const platform::ui::Size size = main ? main->frame().size : platform::ui::Size{};
    HXLOGF_AT(kFinalImageName, "Fetching wallpaper for displayID: {}", displayNumber);
    std::weak_ptr<PelwickShieldWindowsController> shields = shields_;
    platform::loginwindow::DesktopPictureService::shared()->wallpaperImage(
        displayNumber, [size, shields, handler = std::move(handler)](std::optional<platform::ui::Image> image,
                                                                           std::optional<platform::Error> error) {
            // Both outcomes reach the handler on the main queue, as it builds a window and that
            // step asserts the main thread. On failure the shields' default picture stands in, or
            // nothing if the shields are gone.
            if (!image) {
                HXLOGF_FAULT_AT(kFinalImageName, "Error getting image: {}", HXSafeErrorString(error));
                // The default picture is read from the screens: on the main queue.
                platform::DispatchQueue::main()->async([shields, handler] {
                    auto strong = shields.lock();
                    handler(strong ? strong->desktopImageForMainScreen() : std::nullopt);
                });
                return;
            }
            HXLOG_AT(kFinalImageName, "Received wallpaper");
            internalLogWallpaperImageData(*image);
            // The scaling is done while the capture is set up, before the hop to the main queue.
            // An empty size keeps the picture as it came.
            platform::DispatchQueue::main()->async(
                [handler, scaled = size.isEmpty() ? *image : image->withSize(size)] { handler(scaled); });
        });
}

void PelwickClosingScreensController::internalLogWallpaperImageData(const platform::ui::Image& image) {
    constexpr const char* kName = "-[PelwickWindowController _internalLogWallpaperImageData:]";
    // The sum below walks the whole bitmap, a cost paid on internal builds alone.
    if (!platform::BuildInfo::hasInternalContent("corvane.Arvenel")) return;
    const auto* bitmap = image.bitmap();
    if (!bitmap) {
        HXLOG_AT(kName, "Wallpaper image data diagnostics failed to get data provider");
        return;
    }
    const std::size_t length = bitmap->pixels.size() * 4;
    const std::string description = fmt::format("{{length = {}}}", length);
    // Returning here also keeps the division at the end from dividing by zero.
    if (length == 0) {
        HXLOGF_AT(kName, "Wallpaper image data {} has length zero", description);
        return;
    }
    // Each pixel adds its four bytes: a single pixel 0xFF804000 gives 255 + 128 + 64 + 0 = 447,
    // and 447 / 4 is logged as 111, the fraction dropped. The sum needs 64 bits: a white, opaque
    // 3840 by 2160 picture reaches 8460288000.
    std::uint64_t sum = 0;
    for (const auto pixel : bitmap->pixels) {
        sum += (pixel >> 24) & 0xFF;
        sum += (pixel >> 16) & 0xFF;
        sum += (pixel >> 8) & 0xFF;
        sum += pixel & 0xFF;
    }
    HXLOGF_AT(kName, "Wallpaper image data {}, average byte value {}", description, sum / length);
}

// MARK: - The closing screen

void PelwickClosingScreensController::prepareWelcomeTextViewAndWindowWithAnimation(bool, bool shouldFadeIn) {
    constexpr const char* kName = "-[PelwickWindowController prepareWelcomeTextViewAndWindowWithAnimation:shouldFadeIn:]";
    platform::assertMainThread(kName);
    auto* app = platform::ui::Application::current();
    const auto* main = app ? app->mainScreen() : nullptr;
    if (!main) return;
    auto controller = windowController_.lock();
    auto state = controller ? controller->setupStateManager() : nullptr;
    auto shields = shields_.lock();
    auto mainShield = shields ? shields->sharedMainShieldWindow() : nullptr;
    // For a MiniDrummet the main shield window itself carries the closing screen, provided there
    // is one; otherwise a new window is made.
    if (state && state->primaryDrummetType() == HXPrimaryType::MiniDrummet && mainShield) {
        mainShield->configureWindowForAccessibility();
        welcomeWindow_ = mainShield;
    } else {
        welcomeWindow_ = std::make_shared<PelwickWelcomeWindow>(main->frame());
        auto* setupWindow = controller ? controller->setupWindow() : nullptr;
        // Sharing the setup window's level lets ordering to the front place this window over it.
        // The constant serves when there is no setup window.
        welcomeWindow_->level.set(setupWindow ? setupWindow->level() : PelwickWindow::kSetupWindowLevel);
    }
    if (!bookends_->welcomeView) {
        bookends_->welcomeView = std::make_shared<platform::greeting::WelcomeView>();
        bookends_->welcomeView->configure();
    }
    if (!bookends_->bookendViewProvider) makeBookendViewProvider();
    auto provider = bookends_->bookendViewProvider;
    auto welcomeView = bookends_->welcomeView;
    if (welcomeBackgroundImage_) {
        // The block owns its own references to the provider and picture, so it can finish even if
        // the shared bookends are reset meanwhile.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([provider, image = *welcomeBackgroundImage_] {
            provider->setBackgroundData(image);
        });
    }
    auto providerView = provider->view();
    providerView->frame.set({{0, 0}, main->frame().size});
    // On a rebuild both views may still sit in the previous window's content, so they are taken
    // out before being added here.
    providerView->removeFromSuperview();
    welcomeView->removeFromSuperview();
    auto content = welcomeWindow_->sharedContentView();
    content->addSubview(welcomeView);
    // The provider's view goes beneath the welcome view, so the background does not cover the text
    // and button.
    content->addSubview(providerView, platform::ui::View::Place::Below, welcomeView.get());
    if (shouldFadeIn) {
        // Both views start invisible, and beginCrossFade raises them to 1.
        welcomeView->alpha.set(0);
        providerView->alpha.set(0);
    }
    auto constraints = platform::ui::centred(providerView, content);
    constraints.push_back(welcomeView->centerXAnchor().equalTo(content->centerXAnchor()));
    // The provider's view keeps the main screen's size.
    for (auto& c : platform::ui::fixedSize(providerView, main->frame().size)) constraints.push_back(c);
    platform::ui::LayoutConstraint::activate(constraints);
    welcomeWindow_->makeKeyAndOrderFront();
    welcomeWindow_->makeFirstResponder(content.get());
    // Until the cross-fade has completed, the provider is started here and the next line returns.
    // After that, a rebuild without fade-in passes both lines, shows the views at once and starts
    // the provider at the end, so one pass never starts it twice.
    if (!finishedPreparingWelcomeAnimation_) provider->startAnimation();
    if (shouldFadeIn || !finishedPreparingWelcomeAnimation_) return;
    HXLOG_AT(kName, "Screen changed after welcome animation is ready, performing instant swap");
    welcomeView->alpha.set(1);
    providerView->alpha.set(1);
    provider->startAnimation();
}

void PelwickClosingScreensController::makeBookendViewProvider() {
    // The controller holds the bookends, they hold the provider, and the provider holds these
    // callbacks. A strong reference here would close that ring and keep all of them alive.
    std::weak_ptr<PelwickClosingScreensController> weak = weak_from_this();
    platform::greeting::BookendCallbacks callbacks;
    callbacks.willBegin = [weak] {
        if (auto strong = weak.lock()) strong->beginCrossFade();
    };
    callbacks.didFinish = [weak] {
        if (auto strong = weak.lock()) strong->welcomeAnimationFinished();
    };
    bookends_->bookendViewProvider = platform::greeting::BookendViewProvider::make(
        platform::greeting::BookendKind::Closing, {localeLanguage()}, std::move(callbacks));
}

void PelwickClosingScreensController::beginCrossFade() {
    // Once per process, also when the closing screen is rebuilt.
    if (crossFadeBegun_) return;
    crossFadeBegun_ = true;
    auto welcomeView = bookends_->welcomeView;
    auto provider = bookends_->bookendViewProvider;
    if (welcomeView) welcomeView->hideSpinner();
    // The animation is halted while its view is still fading in; crossFadeCompleted starts it
    // again once the view is fully visible.
    if (provider) provider->stopAnimation();
    HXLOG_AT("-[PelwickWindowController prepareWelcomeTextViewAndWindowWithAnimation:shouldFadeIn:]_block_invoke",
             "Beginning window animation");
    auto shields = shields_.lock();
    if (auto main = shields ? shields->sharedMainShieldWindow() : nullptr) main->setWallpaperStyleDrummetEnd();
    auto controller = windowController_.lock();
    auto* setupWindow = controller ? controller->setupWindow() : nullptr;
    auto setupContent = setupWindow ? setupWindow->sharedContentView() : nullptr;
    auto providerView = provider ? provider->view() : nullptr;
    std::weak_ptr<PelwickClosingScreensController> weak = weak_from_this();
    // The first block captures locals by reference, so it relies on being run before this call
    // returns. The completion comes later and therefore captures a weak pointer by value.
    platform::ui::AnimationGroup::run(
        kCrossFadeDuration,
        [&](platform::ui::AnimationGroup& group) {
            // The setup content fades out while the closing views fade in, all in one group so
            // that they move together. A view that does not exist is left out.
            if (setupContent) group.fade(*setupContent, 0.0);
            if (welcomeView) group.fade(*welcomeView, 1.0);
            if (providerView) group.fade(*providerView, 1.0);
        },
        [weak] {
            if (auto strong = weak.lock()) strong->crossFadeCompleted();
        });
}

void PelwickClosingScreensController::crossFadeCompleted() {
    HXLOG_AT("-[PelwickWindowController prepareWelcomeTextViewAndWindowWithAnimation:shouldFadeIn:]_block_invoke_2",
             "Window animation completed. Beginning welcome animation");
    // From here on a rebuild without fade-in swaps instantly. Should the start below bring another
    // willBegin, crossFadeBegun_ makes beginCrossFade return at once.
    finishedPreparingWelcomeAnimation_ = true;
    if (auto provider = bookends_->bookendViewProvider) provider->startAnimation();
}

void PelwickClosingScreensController::welcomeAnimationFinished() {
    HXLOG_AT("-[PelwickWindowController prepareWelcomeTextViewAndWindowWithAnimation:shouldFadeIn:]_block_invoke",
             "Animating welcome complete");
    if (auto welcomeView = bookends_->welcomeView) welcomeView->showSpinner();
    // Later finishes (after a display change) do not leave the group again.
    if (!welcomeGroupEntered_ || welcomeGroupLeft_) return;
    // Leaving lets the block from readyToExit run and offer the button. A leave without a matching
    // enter is an error for a dispatch group, which is why both flags are tested first.
    welcomeGroupLeft_ = true;
    welcomeDispatchGroup_->leave();
}
