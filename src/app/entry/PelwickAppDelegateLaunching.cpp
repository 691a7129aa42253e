/*
 * Takes the delegate from the last moment before launch completes to a running setup.
 * applicationWillFinishLaunching settles the installer's progress window and the menu bar;
 * applicationDidFinishLaunching then passes the primary type, secondary type and target user to
 * makeLaunchObjects, which builds the state object, quit manager, window controller and flow
 * controller that the later steps use. The ready notice waits for the first pane's notification,
 * and only then is the delegate registered for the daemon's callbacks. A per-user run outside
 * debug also keeps relaunch bookkeeping and guards its front-most place through a timer and an
 * activation observer, which both end in takeFrontmost.
 */
#include "app/entry/PelwickAppDelegate.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManager.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "app/system/HXQuitManager.h"
#include "app/system/LaunchPreferencesHandler.h"
#include "app/window/PelwickShieldsController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventTap.h"
#include "platform/ui/WindowServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

namespace {

// Origins handed to the log macros. The _block_invoke forms mark lines logged from a callback,
// which can appear well after the method that started it has returned.
constexpr const char* kDidFinishLaunching = "-[PelwickAppDelegate applicationDidFinishLaunching:]";
constexpr const char* kDidFinishLaunchingBlock = "-[PelwickAppDelegate applicationDidFinishLaunching:]_block_invoke";
constexpr const char* kFirstPaneLoaded = "-[PelwickAppDelegate firstPaneLoaded]";
constexpr const char* kLockScreenIfNeeded = "-[PelwickAppDelegate lockScreenIfNeeded]";
constexpr const char* kRemoveProgressWindow = "-[PelwickAppDelegate removeProgressWindow]";
constexpr const char* kDisableGestures = "-[PelwickAppDelegate disableGestures:]";
constexpr const char* kBringToFront = "-[PelwickAppDelegate _bringMiniDrummetToFront]";
constexpr const char* kShouldBringFrontmost = "-[PelwickAppDelegate _shouldBringFrontmost]";
constexpr const char* kReestablishFrontmostness = "-[PelwickAppDelegate _reestablishFrontmostness:]";
constexpr const char* kRelaunchDecision =
    "-[PelwickAppDelegate applicationDidFinishLaunching:]_block_invoke_2";

// The installer's phase whose progress window a first-login run shows.
constexpr const char* kProgressPhase = "Arvenel";
constexpr const char* kForceHideMenubarArgument = "-HXForceHideMenubar";
// Observed from lockScreenIfNeeded on; its arrival is the cue to take the installer's progress
// window away.
constexpr const char* kScreenIsLockedNotification = "corvane.screenIsLocked";
constexpr const char* kResumeMigrationModeKey = "kHXResumeDrummetMigrationModeKey";
// The owner name of the installer's progress window.
constexpr const char* kInstallProgressOwner = "Install Progress";
// Magnify (30) and swipe (31).
constexpr std::uint64_t kGestureEventMask = 0xC0000000;
// The timer repeats at this interval, so an attempt held back by the installer's progress window
// is tried again two seconds later.
constexpr auto kBringToFrontInterval = std::chrono::milliseconds(2000);
// Space kinds asked for when looking up the spaces of an application's windows.
constexpr int kWindowSpacesMask = 13;
constexpr std::int64_t kDeferredMandatoryUpdateMode = 3;

// Applications that may take the front from the per-user run.
constexpr std::array<std::string_view, 6> kAlwaysAllowedFrontmost = {
    "corvane.loginwindow",         "corvane.localauthenticationui", "corvane.installprogress",
    "corvane.accessibilitycontrol", "corvane.Wayfar",                "corvane.networkauthtrustprompt",
};
// Allowed only while helper processes are (cloud sign-in, enrollment).
constexpr std::string_view kNotificationCentre = "corvane.notificationcentre";

// Null when there is no application object, so callers test the pointer before use. They do not
// own what it points to.
platform::ui::WindowServer* windowServer() {
    auto* app = platform::ui::Application::current();
    return app ? &app->windowServer() : nullptr;
}

// Tries integer, then real, then flag, and answers 0 for anything else. A real loses its fraction
// (2.9 gives 2), and a negative real is not cast, because converting -1.0 to an unsigned type is
// undefined in C++. A negative integer wraps instead: -1 becomes 2^64 - 1.
std::uint64_t unsignedValue(const platform::Value& value) {
    if (auto integer = value.integerValue()) return static_cast<std::uint64_t>(*integer);
    if (auto real = value.realValue(); real && *real >= 0) return static_cast<std::uint64_t>(*real);
    if (auto flag = value.boolValue()) return *flag ? 1 : 0;
    return 0;
}

// For log lines only: text and integers are written bare, and other kinds fall back to the value's
// own description.
std::string describe(const platform::Value& value) {
    if (const auto* text = value.stringValue()) return *text;
    if (auto integer = value.integerValue()) return std::to_string(*integer);
    return value.description();
}

}  // namespace

// MARK: - Before launch finishes

void PelwickAppDelegate::applicationWillFinishLaunching() {
    // Read once, so that the progress window choice and the pre-setup tasks below work from the
    // same type.
    const auto secondary = secondaryDrummetType();
    if (secondary == HXSecondaryType::FLO) {
        if (platform_.makeProgressClient) {
            auto client = platform_.makeProgressClient(kProgressPhase);
            if (client.showProgressWindow) client.showProgressWindow();
            if (client.setProgress) client.setProgress(0, false);
        }
    } else if (platform_.screenLockEnabled && !platform_.screenLockEnabled()) {
        // With the screen lock off there will be no locked-screen notice to wait for, so the
        // window goes now. With the lock on it is left alone here, and lockScreenIfNeeded ties its
        // removal to that notice.
        removeProgressWindow();
    }

    // A debug run keeps the menu bar for the developer unless told otherwise.
    if (runningAsDebug() && !hasArgument(kForceHideMenubarArgument)) return;

    if (auto* app = platform::ui::Application::current()) {
        app->menuBarHidden.set(true);
        app->systemMenuEnabled.set(false);
    }
    // For a first boot this waits for the daemon's tasks before setup.
    if (pelwickManager_) {
        // Lies behind the debug return above, so a debug run that keeps its menu bar does not run
        // these tasks either.
        pelwickManager_->preDrummetTasks(static_cast<std::uint64_t>(primaryDrummetType()),
                                         static_cast<std::uint64_t>(secondary));
    }
}

// MARK: - After launch finishes

void PelwickAppDelegate::applicationDidFinishLaunching() {
    HXLOG_AT(kDidFinishLaunching, "- applicationDidFinishLaunching -");
    if (!runningAsDebug()) disableGestures();

    auto& perUserState = HXPerUserState::currentPerUserState();
    // An unknown build, whether the getter is absent or answers an empty string, is recorded as no
    // value rather than as an empty version.
    const std::string build = platform_.systemBuildVersion ? platform_.systemBuildVersion() : std::string();
    perUserState.setLastSeenDrummetBuildVersion(build.empty() ? std::nullopt : std::optional<std::string>(build));

    // Must come before makeLaunchObjects, which reads the secondary type once and builds the state
    // object and flow controller with it. A switch made later would leave both on the old type.
    if (perUserState.miniDrummetLaunchReason() ==
        static_cast<std::uint64_t>(HXMiniDrummetLaunchReason::PostUserSessionChange)) {
        HXLOG_AT(kDidFinishLaunching, "Secondary mode switching to resume post user session change");
        setSecondaryDrummetType(HXSecondaryType::ResumePostUserSessionChange);
        restoreAnalyticsAfterUserSessionChange();
    }

    // Registered before the windows are built, since a notification posted while nobody observes
    // is lost, and the ready notice would then not go out.
    observeFirstPaneLoaded();
    auto state = makeLaunchObjects();

    if (state->secondaryDrummetType() == HXSecondaryType::DeferredMandatoryUpdate) {
        if (auto analytics = state->analyticsManager()) analytics->noteDeferredMandatoryUpdateMode(kDeferredMandatoryUpdateMode);
    }
    // Hidden only for the first-login type; other secondary types show their windows straight
    // away.
    hcwc_->setWindowsHidden(!showsWindowsAtLaunch());

    const auto primary = primaryDrummetType();
    if (primary == HXPrimaryType::Pelwick || primary == HXPrimaryType::MigrationDrummet) {
        HXLOG_AT(kDidFinishLaunching, "Initiating prefetch for migration state");
        // Warms the migration service's progress state for the migration
        // panes; nothing waits for it.
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([migration = state->migrationStateManager()] {
            // The manager is fetched on the launching thread and held by the task's capture, so
            // the raw pointer passed here stays valid while the prefetch runs.
            HXNeighbourDefaults::prefetchPrimaryProgressClientValues(migration.get());
        });
    }
    // The toolkit's template views never open a web browser of their own, so
    // there is nothing to turn off for them.
    kickStartSeld();

    // A debug run gets none of these extras: its relaunches are not counted and it does not fight
    // other applications for the front.
    if (!runningAsDebug() && primary == HXPrimaryType::MiniDrummet) startPerUserRunExtras(*state);

    // The delegate keeps only a weak reference to the window, so this does not extend the window's
    // life.
    setWindow(hcwc_->sharedWindow());
    finishLaunchWithDaemon(*state);
}

// Goes to the factories directly because the state object, the usual source of these managers,
// does not exist yet at this point of the launch. Without a daemon nothing is restored.
void PelwickAppDelegate::restoreAnalyticsAfterUserSessionChange() {
    auto daemon = platform_.factories.systemAdministration ? platform_.factories.systemAdministration() : nullptr;
    if (!daemon) return;
    auto analytics = platform_.factories.analyticsManager ? platform_.factories.analyticsManager() : nullptr;
    // The callback holds the analytics manager itself, so the data can still be applied if the
    // answer comes after this method has returned.
    daemon->retrieveAnalyticsDataWithCompletionBlock([analytics](platform::Value array) {
        if (analytics) analytics->applyAnalyticsDataFromArray(array);
    });
}

void PelwickAppDelegate::observeFirstPaneLoaded() {
    std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
    // The token lives in a member so that the observation outlasts this method. The handler holds
    // the delegate weakly and does nothing once it is gone.
    firstPaneObserver_ = std::make_shared<platform::NotificationToken>(
        platform::NotificationCenter::defaultCenter().addObserver(
            kFirstPaneLoadedNotification, nullptr, [weakSelf](const platform::Notification&) {
                if (auto self = weakSelf.lock()) self->firstPaneLoaded();
            }));
}

// Never answers null, so the flow controller can be built without a check.
std::shared_ptr<const HXFlowItemRegistry> PelwickAppDelegate::flowItemRegistry() const {
    if (platform_.flowItemRegistry) return platform_.flowItemRegistry;
    return std::make_shared<const HXFlowItemRegistry>();
}

// The order is a chain of needs: the quit manager and the flow controller take the state object,
// and the window controller takes both the flow controller and the state before it builds any
// window.
std::shared_ptr<SetupStateManager> PelwickAppDelegate::makeLaunchObjects() {
    const auto primary = primaryDrummetType();
    const auto secondary = secondaryDrummetType();
    const auto targetUID = miniDrummetTargetUID();

    // In the per-user run this waits for the user's record from the agent.
    auto state = SetupStateManager::create(primary, secondary, targetUID, platform_.factories, this);
    // Stored at once because firstPaneLoaded and relaunchDecision look the state up through the
    // delegate; without it they would skip their daemon and preference work.
    setSetupStateManager(state);

    // The delegate owns the quit manager, so a strong reference back would form a cycle and
    // neither would be freed.
    std::weak_ptr<HXQuitManagerHost> host = weak_from_this();
    setQuitManager(std::make_shared<HXQuitManager>(host, state, pelwickManager_));

    // At most this arranges for a later quit. It does not stop the launch, so the objects below
    // are built in either case.
    quitIfLicenceFallbackIsSkipped(*state);

    hcwc_ = std::make_shared<PelwickWindowController>();
    if (platform_.configureWindowController) platform_.configureWindowController(*hcwc_);

    // A run without a first-login context passes an empty string.
    auto flow = HXFlowController::create(primary, secondary, firstLoginContext_.value_or(std::string()), targetUID,
                                         state, HXFlowControllerEnvironment{flowItemRegistry()});
    setFlowController(flow);

    state->setDrummetManager(pelwickManager_);
    hcwc_->setFlowController(flow);
    hcwc_->setSetupStateManager(state);
    // Comes last, when the window controller already has its flow controller and state object.
    hcwc_->setupInitialWindows();
    return state;
}

void PelwickAppDelegate::quitIfLicenceFallbackIsSkipped(SetupStateManager& state) {
    if (state.secondaryDrummetType() != HXSecondaryType::LicenseFallback) return;
    // This run exists only to show the licence; device management has the
    // licence pane skipped, so the run has nothing to show.
    const auto skipKeys = HXNeighbourDefaults::skipKeyManager(state.mdmSkipKeyManager());
    // Without this skip key the licence is still to be shown, and the launch goes on as usual.
    if (!skipKeys->shouldSkipPane(PelwickSkipKey::TOS)) return;
    HXLOG_AT(kDidFinishLaunching, "Licence pane skipped by device management, removing the TOS required cookie and quitting");
    std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
    auto quitAfterwards = [weakSelf](bool success) {
        HXLOGF_AT(kDidFinishLaunchingBlock, "Removed TOS required cookie with success: {}", success ? 1 : 0);
        // Whatever the answer: the run has nothing to show.
        platform::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock()) self->quit();
        });
    };
    if (auto daemon = state.systemAdministration()) {
        daemon->removeTOSRequiredCookie(std::move(quitAfterwards));
    } else {
        // No daemon counts as a failed removal. Although the callback is called directly here, the
        // quit inside it is queued on the main queue, so it runs only after the current launch
        // step has finished and not halfway through makeLaunchObjects.
        quitAfterwards(false);
    }
}

void PelwickAppDelegate::startPerUserRunExtras(SetupStateManager& state) {
    HXLOG_AT(kDidFinishLaunching, "Incrementing drummet relaunch count");
    // Counted before the regulatory question is asked, because relaunchDecision reads the counter
    // and its answer may arrive at once. The count it compares therefore includes this launch.
    if (auto handler = state.launchPreferencesHandler()) handler->incrementMiniDrummetRelaunchCounter();

    HXNeighbourDefaults::hasCompletedRequiredRegulatoryFlows(
        state.legalAndRegulatoryManager().get(), [weakSelf = weak_from_this()](bool completed) {
            if (auto self = weakSelf.lock()) self->relaunchDecision(completed);
        });

    // Records the same reason that applicationDidFinishLaunching tests, so that a relaunch of this
    // run can find it and take the resume path again.
    if (secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange) {
        auto& perUserState = HXPerUserState::currentPerUserState();
        perUserState.setMiniDrummetLaunchReason(static_cast<std::uint64_t>(HXMiniDrummetLaunchReason::PostUserSessionChange));
        perUserState.writeToDefaults();  // logs its own failure
    }

    if (const auto& shields = hcwc_->shieldsController()) shields->prepareUnmanagedSpace();

    if (auto* server = windowServer()) {
        std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
        // Reacts to each activation of another application as it happens. The subscription sits in
        // a member because it has to outlive this method.
        activationObserver_ = std::make_shared<platform::ui::Subscription>(
            server->applicationActivated.connect([weakSelf](const platform::ui::RunningApplication& activated) {
                if (auto self = weakSelf.lock()) self->_reestablishFrontmostness(activated);
            }));
    }

    std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
    // Works only until the first tick that finds no installer progress window. If the window is up
    // at 2 and 4 seconds and gone at 6, the first two ticks do nothing, and the third stops the
    // timer and takes the front. After that the activation observer alone holds the place.
    bringToFrontTimer_ = platform::Timer::schedule(
        kBringToFrontInterval, true,
        [weakSelf](platform::Timer&) {
            if (auto self = weakSelf.lock()) self->_bringMiniDrummetToFront();
        },
        platform::DispatchQueue::main());
}

void PelwickAppDelegate::finishLaunchWithDaemon(SetupStateManager& state) {
    auto daemon = state.systemAdministration();
    // The daemon may be absent. That is tested here and again further down, rather than by one
    // early return, because the migration mode in between has to be set even without it.
    if (daemon) {
        if (auto proximity = state.proximitySetupManager()) {
            daemon->setProximityHandler(std::weak_ptr<ProximitySetupConnectionHandler>(proximity));
        }
    }

    // Kept in a local on purpose: additionalInfo() answers by value and find() gives a pointer
    // into that value, so searching the temporary would leave the pointer dangling.
    const auto info = additionalInfo();
    if (const auto* mode = info.find(kResumeMigrationModeKey)) {
        HXLOGF_AT(kDidFinishLaunching, "Post resume, set migration mode to {}", describe(*mode));
        if (auto migration = state.migrationStateManager()) migration->setSelectedMigrationMode(unsignedValue(*mode));
    }

    if (!daemon) return;
    // Asked for on every launch that has a daemon, whether or not a migration mode was found. The
    // callback only logs and captures nothing, so a late answer is harmless to the delegate.
    daemon->removeResumeDrummetCookie([](bool success) {
        HXLOGF_AT(kDidFinishLaunchingBlock, "{} resume drummet cookie", success ? "Removed" : "Failed to remove");
    });
    if (primaryDrummetType() == HXPrimaryType::MiniDrummet) {
        daemon->writeMiniDrummetCookieForUser(miniDrummetTargetUID(), [](bool success) {
            HXLOGF_AT(kDidFinishLaunchingBlock, "Wrote out that minidrummet was shown to this user with success: {}",
                      success ? 1 : 0);
        });
    }
}

// Decides whether the login window should start the per-user run again. Without a state object or
// a preferences handler the preference stays as it is.
void PelwickAppDelegate::relaunchDecision(bool completedRegulatoryFlows) {
    auto state = setupStateManager();
    auto handler = state ? state->launchPreferencesHandler() : nullptr;
    if (!handler) return;
    auto agent = state->hxuseragent();

    // Unfinished regulatory steps override the counter: the relaunch preference is set however
    // often the run has already been started.
    if (!completedRegulatoryFlows) {
        HXLOG_AT(kRelaunchDecision, "Regulatory launch still needed, ensuring LoginWindow launch preference is set");
        handler->setMiniDrummetLaunchWithUserAgent(agent, [] {});
        return;
    }
    const auto count = handler->getMiniDrummetRelaunchCount();
    // The comparison is strict, so reaching the maximum already ends the relaunches. If the
    // maximum were 3, counts 1 and 2 would set the preference and count 3 would clear it, which
    // keeps a run that never completes from returning at every login.
    if (count < LaunchPreferencesHandler::miniDrummetRelaunchMaxCount()) {
        HXLOGF_AT(kRelaunchDecision, "Relaunch count is {}, marking drummet to relaunch if needed", count);
        handler->setMiniDrummetLaunchWithUserAgent(agent, [] {});
    } else {
        HXLOG_AT(kRelaunchDecision, "Minidrummet has tried to relaunch enough times, clearing LoginWindow preference");
        handler->clearMiniDrummetLaunchWithUserAgent(agent, [] {});
    }
}

// MARK: - The ready notice

void PelwickAppDelegate::firstPaneLoaded() {
    // The primary type alone picks the notice, so observers of a per-user run must listen for a
    // different name than those of a first-boot run.
    const bool perUserRun = primaryDrummetType() == HXPrimaryType::MiniDrummet;
    HXLOG_AT(kFirstPaneLoaded, perUserRun ? "Posting MiniDrummet ready" : "Posting Pelwick ready");
    if (platform_.distributedNotifications) {
        platform_.distributedNotifications->postNotification(perUserRun ? kMiniDrummetReadyNotification
                                                                        : kReadyNotification);
    }
    // From now on the daemon's callbacks reach this delegate.
    if (auto state = setupStateManager()) {
        if (auto daemon = state->systemAdministration()) {
            // Handed over as a weak reference, so the connection does not keep the delegate alive.
            daemon->setHostingApp(std::weak_ptr<HXDrummetHostingApp>(weak_from_this()));
        }
    }
}

// MARK: - Screen lock and the progress window

void PelwickAppDelegate::lockScreenIfNeeded() {
    // A missing getter is treated like a disabled lock.
    if (!platform_.screenLockEnabled || !platform_.screenLockEnabled()) {
        HXLOG_AT(kLockScreenIfNeeded, "Screen lock is disabled, not locking the screen");
        return;
    }
    if (platform_.observeDistributedNotification) {
        std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
        // Set up before the lock is requested, because the locked notice may follow immediately.
        // The progress window thus stays until the screen is reported locked, and the desktop is
        // not uncovered in between. A repeated call replaces the earlier observer.
        screenlockObserver_ = platform_.observeDistributedNotification(kScreenIsLockedNotification, [weakSelf] {
            if (auto self = weakSelf.lock()) self->removeProgressWindow();
        });
    }
    HXLOG_AT(kLockScreenIfNeeded, "Locking the screen");
    if (platform_.lockScreen) platform_.lockScreen();
}

void PelwickAppDelegate::removeProgressWindow() {
    if (!platform_.makeProgressClient) return;
    // Makes its own client instead of relying on the one that opened the window, so it also works
    // in a run that never showed the window itself.
    auto client = platform_.makeProgressClient(kProgressPhase);
    HXLOG_AT(kRemoveProgressWindow, "Setting progress to 100%, reporting done, and aborting the progress UI");
    if (client.setProgress) client.setProgress(100, false);
    if (client.reportDone) client.reportDone();
    if (client.abortProgressUI) client.abortProgressUI();
}

// MARK: - Gestures and the secure element

void PelwickAppDelegate::disableGestures() {
    // The mask is one bit per event type: bit 30 (0x40000000) plus bit 31 (0x80000000) gives
    // 0xC0000000. The tap is kept in a member so that termination can release it.
    HXLOG_AT(kDisableGestures, "Gestures Disabled");
    // The window server may refuse the tap; then gestures simply stay on.
    eventTap_ = platform::ui::EventTap::create(kGestureEventMask, [](const platform::ui::Event&) { return true; });
    if (eventTap_) eventTap_->setEnabled(true);
}

void PelwickAppDelegate::kickStartSeld() {
    // Copies of the two services: the wake-up must not keep the delegate alive.
    auto availability = platform_.secureElementAvailability;
    auto registration = platform_.requestNearFieldRegistrationInfo;
    if (!availability) return;
    // Asked off the main thread and not awaited, so a slow answer does not hold up the launch.
    platform::DispatchQueue::global(platform::QoS::Default)->async([availability, registration] {
        availability([registration](bool first, bool second) {
            // Only the pair true, false ends here. The other three pairs, including false, false,
            // go on to request the registration information.
            if (first && !second) return;
            if (registration) registration();
        });
    });
}

// MARK: - Front-most enforcement of the per-user run

void PelwickAppDelegate::_bringMiniDrummetToFront() {
    if (primaryDrummetType() != HXPrimaryType::MiniDrummet) return;
    // The type test above has to come first, because this question also stops the timer when the
    // answer is yes.
    if (!_shouldBringFrontmost()) return;
    HXLOG_AT(kBringToFront, "reasserting frontmostness for MiniDrummet!");
    takeFrontmost();
}

// More than a query: a yes also ends the repeating timer, so the caller is expected to act on it.
// Without a window server, or with no windows on screen, the answer is yes.
bool PelwickAppDelegate::_shouldBringFrontmost() {
    bool should = true;
    if (auto* server = windowServer()) {
        const auto windows = server->onScreenWindows();
        should = std::none_of(windows.begin(), windows.end(),
                              [](const auto& window) { return window.ownerName == kInstallProgressOwner; });
    }
    HXLOGF_AT(kShouldBringFrontmost, "{} bring frontmost", should ? "Should" : "Should not");
    if (should && bringToFrontTimer_) {
        bringToFrontTimer_->invalidate();
        bringToFrontTimer_.reset();
    }
    return should;
}

// Lets an activation stand in three cases: it is this process, the application is on the allowed
// list, or one of its windows is already in the setup space. Otherwise the front is taken back.
void PelwickAppDelegate::_reestablishFrontmostness(const platform::ui::RunningApplication& activated) {
    // takeFrontmost activates this very process, so without this test the enforcement would react
    // to its own activation.
    if (platform_.processID && activated.pid == platform_.processID()) return;
    if (mayTakeFrontmost(activated.bundleIdentifier)) return;

    auto* server = windowServer();
    if (!server) return;
    const auto setupSpace = server->spaceNamed(kSpaceName);
    HXLOGF_AT(kReestablishFrontmostness, "frontmost taken by {}", activated.localizedName);

    std::vector<std::uint32_t> numbers;
    // Only windows on screen at this moment are collected; the application's hidden windows do not
    // count towards the space test below.
    for (const auto& window : server->onScreenWindows()) {
        if (window.ownerPID == activated.pid) numbers.push_back(window.number);
    }
    if (setupSpace) {
        const auto spaces = server->spacesForWindows(numbers, kWindowSpacesMask);
        // One shared space is enough. If the setup space is 7, windows in spaces 3 and 7 leave the
        // application in front, while windows in space 3 alone do not. When the setup space cannot
        // be found, this exception does not apply.
        if (std::find(spaces.begin(), spaces.end(), *setupSpace) != spaces.end()) return;
    }
    HXLOG_AT(kReestablishFrontmostness, "reasserting frontmostness!");
    takeFrontmost();
}

// Compares whole bundle identifiers, so a helper with a longer identifier under the same prefix is
// not covered by its parent's entry.
bool PelwickAppDelegate::mayTakeFrontmost(const std::string& bundleIdentifier) const {
    if (std::find(kAlwaysAllowedFrontmost.begin(), kAlwaysAllowedFrontmost.end(), bundleIdentifier) !=
        kAlwaysAllowedFrontmost.end()) {
        return true;
    }
    // The flag is read at each activation, so a change made during the run takes effect with the
    // next one. It widens the list by this single application.
    return helperProcessesAllowed() && bundleIdentifier == kNotificationCentre;
}

// The common end of the timer and the activation observer. Without an application object there is
// nothing to activate, and the call has no effect.
void PelwickAppDelegate::takeFrontmost() {
    auto* app = platform::ui::Application::current();
    if (!app) return;
    app->activate();
    app->windowServer().forceCursorVisible();
}
