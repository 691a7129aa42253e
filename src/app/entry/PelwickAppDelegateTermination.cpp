// How a run ends: the quit requests and the termination decision, the
// termination tasks (once per process), the end of the setup session, the
// first-login transition of the per-user run, and the answers to the daemon's
// callbacks and the menu's tool actions.

#include "app/entry/PelwickAppDelegate.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickViewController.h"
#include "app/system/FrankenDrummetManager.h"
#include "app/system/HXDistributedNotificationPosting.h"
#include "app/system/HXQuitManagerProtocol.h"
#include "app/window/PelwickShieldsController.h"
#include "app/window/PelwickStatusViewController.h"
#include "app/window/PelwickStatusViewController.h"
#include "app/window/PelwickWindowController.h"
#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"
#include "flow/engine/HXFlowController.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/state/HXLocalSecretCache.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventTap.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// Routes the requests to quit made here through the application's terminate call, which
// applicationShouldTerminate answers from the lifecycle manager's flags, the quit manager and the
// current pane. Once termination goes ahead, applicationWillTerminate runs the shared task
// sequence and then, unless that sequence set the skip flag or the run is a MiniDrummet, asks the
// daemon to end the session. The sequence can also be started earlier from a background queue; a
// mutex-guarded state makes a second caller wait for the first instead of repeating the work.
// Calls whose answers matter before exit are waited for with a time bound, so a silent peer delays
// the exit but does not block it. The tool actions launch an application and then poll the window
// server from the main queue until its windows can be moved into the setup space.
constexpr const char* kCloudSettingsNewNotification = "corvane.arvenel.cloudsettingsnew";
constexpr const char* kCloudSettingsUpdateNotification = "corvane.arvenel.cloudsettingsupdate";
constexpr const char* kScreenIsUnlockedNotification = "corvane.screenIsUnlocked";
constexpr std::chrono::milliseconds kLanguageChooserCookieBound{5000};
constexpr std::chrono::milliseconds kPreTransitionRunLoopTime{200};
constexpr std::chrono::seconds kToolWindowRetryDelay{1};
// Counts the looks after the first one: with a delay of one second, a tool that never shows a
// window is looked for 11 times over about 10 seconds.
constexpr int kToolWindowRetries = 10;

const char* removedWord(bool success) { return success ? "Removed" : "Failed to remove"; }

// The part of a window's picture that its content view covers: the picture
// the daemon gets is of the content view's bounds, not of the whole window.
platform::ui::Bitmap contentViewPicture(const platform::ui::Bitmap& picture, platform::ui::Window& window) {
    platform::ui::View* content = window.contentView();
    const platform::ui::Rect frame = window.frame();
    // Without a content view, pixels or a positive frame size the picture goes back uncropped; the
    // size test also keeps the divisions below from dividing by zero.
    if (!content || picture.isEmpty() || frame.width() <= 0 || frame.height() <= 0) return picture;
    // The picture may have more pixels than the window has points.
    const double scaleX = picture.width / frame.width();
    // For example, an 800 by 600 point window with a 1600 by 1200 pixel picture has a scale of 2
    // both ways. A content view from y 28 to y 600 then covers rows 56 to 1200, and the result is
    // 1144 rows high.
    const double scaleY = picture.height / frame.height();
    const platform::ui::Rect area = content->frameInWindow();
    const int left = std::clamp(static_cast<int>(std::lround(area.minX() * scaleX)), 0, picture.width);
    const int top = std::clamp(static_cast<int>(std::lround(area.minY() * scaleY)), 0, picture.height);
    // The lower limit is left, not 0, so a content view lying wholly outside the picture gives a
    // width of zero rather than a negative one. The bottom edge is held to top in the same way.
    const int right = std::clamp(static_cast<int>(std::lround(area.maxX() * scaleX)), left, picture.width);
    const int bottom = std::clamp(static_cast<int>(std::lround(area.maxY() * scaleY)), top, picture.height);
    platform::ui::Bitmap cropped(right - left, bottom - top);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            cropped.pixels[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(cropped.width) +
                           static_cast<std::size_t>(x - left)] = picture.at(x, y);
        }
    }
    return cropped;
}

// Only asks: the application still puts the question to applicationShouldTerminate, so whatever
// has to influence the answer must be set before this call.
void askApplicationToTerminate() {
    if (auto* application = platform::ui::Application::current()) application->terminate();
}

std::shared_ptr<HXSAConnectionProtocol> daemonOf(const std::shared_ptr<SetupStateManager>& state) {
    return state ? state->systemAdministration() : nullptr;
}

}  // namespace

// MARK: - Quit and the termination decision

void PelwickAppDelegate::quit() {
    // Must come before the terminate request. applicationShouldTerminate tests this flag first,
    // and without it the quit could be cancelled or turned into a prompt.
    if (pelwickManager_) pelwickManager_->setOkToQuit(true);
    askApplicationToTerminate();
}

// Unlike quit(), this leaves okToQuit untouched, so the request passes through the full decision
// and can still be refused.
void PelwickAppDelegate::terminate(HXQuitManagerProtocol& /*sender*/) { askApplicationToTerminate(); }

// The order of the tests is the policy. Quits the program itself has decided on win over
// everything, then come the two vetoes, then a confirmation already given by the user, and only
// then is the user asked. Asking never blocks here: the reply is cancel, and a confirmation leads
// to a fresh terminate request.
platform::ui::TerminateReply PelwickAppDelegate::applicationShouldTerminate() {
    constexpr const char* kName = "-[PelwickAppDelegate applicationShouldTerminate:]";
    using platform::ui::TerminateReply;

    if (pelwickManager_ && (pelwickManager_->okToQuit() || pelwickManager_->isQuittingForSU() ||
                            pelwickManager_->isQuittingPostUserAccountCreation())) {
        HXLOG_AT(kName, "Arvenel is exiting\u2026");
        return TerminateReply::TerminateNow;
    }
    auto quitter = quitManager();
    // This veto is tested before the user's confirmation, so a confirmed quit is still cancelled
    // while exit is not allowed. With no quit manager there is no veto from this side.
    if (quitter && !quitter->allowedToExit()) {
        HXLOG_AT(kName, "Preventing quit because it is not allowed at this time");
        return TerminateReply::TerminateCancel;
    }
    if (preventQuitting()) return TerminateReply::TerminateCancel;

    HXLOG_AT(kName, "Attempting to terminate\u2026");
    if (quitter && quitter->userConfirmedQuit()) {
        HXLOG_AT(kName, "Arvenel is exiting from user-initiated quit\u2026");
        auto logReply = [](bool success) {
            HXLOGF_AT("-[PelwickAppDelegate applicationShouldTerminate:]_block_invoke", "{} resume drummet cookie",
                      removedWord(success));
        };
        if (auto daemon = daemonOf(setupStateManager())) {
            // The reply is only logged and not waited for; termination proceeds whether or not the
            // cookie was removed.
            daemon->removeResumeDrummetCookie(logReply);
        } else {
            logReply(false);
        }
        return TerminateReply::TerminateNow;
    }

    std::shared_ptr<PelwickViewController> pane = hcwc_ ? hcwc_->currentViewController() : nullptr;
    // A pane that handles the attempt itself takes the place of the standard prompt.
    if (pane && pane->handlesUserAttemptedQuit()) {
        std::weak_ptr<HXQuitManagerProtocol> weakQuitter = quitter;
        pane->handleUserAttemptedQuit([weakQuitter](bool confirmed) {
            if (!confirmed) return;
            // Has to be set before the new request, because the second pass through
            // applicationShouldTerminate finds it and answers TerminateNow. The weak reference
            // keeps the pane's stored callback from holding the quit manager alive.
            if (auto manager = weakQuitter.lock()) manager->setUserConfirmedQuit(true);
            // Queued rather than called directly, since the pane may answer while
            // applicationShouldTerminate is still on the stack; the new request then starts after
            // the present one has been cancelled.
            platform::DispatchQueue::main()->async(askApplicationToTerminate);
        });
        return TerminateReply::TerminateCancel;
    }
    if (quitter) quitter->promptForExitWith(static_cast<std::int64_t>(QuitReason::quit));
    return TerminateReply::TerminateCancel;
}

// MARK: - The termination tasks

void PelwickAppDelegate::performPreterminationTasksWithCompletion(std::function<void()> completion) {
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([self = shared_from_this(), completion = std::move(completion)] {
            self->performPreterminationTasks();
            if (completion) completion();
        });
}

// Returns only when the tasks are done, whoever ran them. The state goes from not started to
// Running to Done and does not go back here. A task must not call this method on its own thread:
// it would find Running and wait for itself.
void PelwickAppDelegate::performPreterminationTasks() {
    {
        std::unique_lock lock(terminationMutex_);
        if (terminationTasks_ == TerminationTasks::Done) return;
        if (terminationTasks_ == TerminationTasks::Running) {
            // The predicate is tested again after each wake-up, so a spurious one does not let the
            // caller go on before the state is Done.
            terminationDone_.wait(lock, [this] { return terminationTasks_ == TerminationTasks::Done; });
            return;
        }
        terminationTasks_ = TerminationTasks::Running;
    }
    // Runs without the mutex held, so that other callers can reach the Running branch and wait on
    // the condition variable while the tasks take their time.
    runTerminationTasks();
    {
        std::lock_guard lock(terminationMutex_);
        terminationTasks_ = TerminationTasks::Done;
    }
    terminationDone_.notify_all();
}

// Runs the steps common to the exits first and then branches on why the run ends. Each early
// return leaves out everything below it, so the position of a new step decides which kinds of exit
// perform it. Three of the returns also set the flag that makes applicationWillTerminate keep the
// daemon's session; the others leave the flag alone.
void PelwickAppDelegate::runTerminationTasks() {
    constexpr const char* kName = "-[PelwickAppDelegate performPreterminationTasks]";
    const auto state = setupStateManager();
    const auto lifecycle = pelwickManager_;
    const HXPrimaryType primary = primaryDrummetType();
    const HXSecondaryType secondary = secondaryDrummetType();

    if (primary == HXPrimaryType::MigrationDrummet && lifecycle && lifecycle->isQuittingForSU()) {
        HXLOG_AT(kName, "Pelwick is terminating due to a Migration initiated minor SU");
    }
    if (state) HXCleanupEphemerallyLoggedInUser(*state);
    // The login password kept for the panes has no use past this point, on
    // any road out of the run.
    HXLocalSecretCache::shared().wipe();
    // This return comes before the analytics and the agent's exit notice, so neither is sent here.
    // The skip flag is not set, so applicationWillTerminate can still ask the daemon to move the
    // session to the target user.
    if (lifecycle && lifecycle->isQuittingPostUserAccountCreation()) {
        HXLOG_AT(kName, "Pelwick is transitioning to post user creation minidrummet, tearing down.");
        return;
    }
    if (auto flow = flowController()) flow->printDebugDeprecationMessageIfApplicable();
    if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->sendMessages();
    if (auto agent = state ? state->hxuseragent() : nullptr) {
        // The agent's answer is only logged; nothing below depends on it having arrived.
        agent->drummetIsExiting(state->secondaryDrummetType() == HXSecondaryType::FLO, [](bool success) {
            HXLOGF_AT("-[PelwickAppDelegate performPreterminationTasks]_block_invoke",
                      "User Agent drummet exit handler: {}", success ? "Ok" : "Failed");
        });
    }

    if (lifecycle && lifecycle->isGoingBackToLanguageChooser()) {
        // The run is to return to the language chooser, so the daemon's session has to survive
        // this process.
        setPelwickTerminationShouldSkipDrummetSessionTeardown(true);
        return;
    }
    if (lifecycle && lifecycle->isQuittingForSU()) {
        // Waited for, unlike the resume cookie in applicationShouldTerminate, but for five seconds
        // at most; a timeout is logged and the exit goes on.
        removeLanguageChooserCookieWaitingAtMost(kLanguageChooserCookieBound);
        setPelwickTerminationShouldSkipDrummetSessionTeardown(true);
        return;
    }
    // A full setup run that ends without the done marker counts as unfinished: the lifecycle
    // manager shuts down and the session is kept. A Pelwick run that gets past this point
    // therefore had its marker, which is why the steps below announce completion without testing
    // again.
    if (primary == HXPrimaryType::Pelwick && !HXSetupDoneCookieExists()) {
        if (lifecycle) lifecycle->shutdown();
        setPelwickTerminationShouldSkipDrummetSessionTeardown(true);
        return;
    }

    if (primary == HXPrimaryType::Pelwick) {
        HXLOG_AT(kName, "Posting corvane.arvenel.cloudsettingsnew...");
        if (platform_.postSystemNotification) platform_.postSystemNotification(kCloudSettingsNewNotification);
    }
    if (primary == HXPrimaryType::MiniDrummet) {
        // Off the main thread there is no run loop of ours to turn.
        if (platform::RunLoop::isMainThread()) platform::RunLoop::main().runFor(kPreTransitionRunLoopTime);
        // The transition is waited for before the notifications below are posted, so their
        // receivers hear of the end only after the agent has answered or the wait has run out.
        if (!skipsLoginTransition()) beginLoginTransition();
        HXLOG_AT(kName, "Posting corvane.arvenel.cloudsettingsupdate...");
        if (platform_.postSystemNotification) platform_.postSystemNotification(kCloudSettingsUpdateNotification);
        if (platform_.distributedNotifications) {
            platform_.distributedNotifications->postNotification(kMiniDrummetDoneNotification);
        }
        HXLOG_AT(kName, "Arvenel is transitioning to the desktop now.");
    } else if (state && state->hxuseragent()) {
        beginLoginTransition();
    }
    if (primary == HXPrimaryType::Pelwick && platform_.distributedNotifications) {
        platform_.distributedNotifications->postNotification(kDoneNotification);
    }

    // A debug run neither hands over to the lifecycle manager nor stops the bring-to-front timer,
    // but its event tap is released all the same.
    const bool handBack = !runningAsDebug();
    if (handBack && lifecycle) {
        // Without a state manager there is no user to name, and the sentinel tells the lifecycle
        // manager so.
        const std::uint32_t targetUID = state ? state->targetUID() : SetupStateManager::kNoTargetUID;
        lifecycle->postDrummetTasks(static_cast<std::uint64_t>(primary), static_cast<std::uint64_t>(secondary),
                                    targetUID);
    }
    releaseEventTapAndFrontmostTimer(handBack);
}

void PelwickAppDelegate::removeLanguageChooserCookieWaitingAtMost(std::chrono::milliseconds bound) {
    // The reply handler shares ownership of the wait object, so a reply that comes after the
    // timeout still has something valid to signal.
    auto replied = platform::BoundedWait::make(bound);
    auto onReply = [replied](bool success) {
        HXLOGF_AT("-[PelwickAppDelegate performPreterminationTasks]_block_invoke_2", "{} language chooser cookie",
                  removedWord(success));
        replied->signal();
    };
    if (auto daemon = daemonOf(setupStateManager())) {
        daemon->removeLanguageChooserCookie(onReply);
    } else {
        // With no daemon the handler is called by hand: the failure is logged and the wait below
        // is already signalled instead of using up its whole bound.
        onReply(false);
    }
    if (!replied->wait()) {
        HXLOG_AT("-[PelwickAppDelegate performPreterminationTasks]", "Timed out tying to remove language chooser cookie");
    }
}

// Blocks the calling thread until the agent replies or the wait expires. Either way the caller
// carries on, as a failed transition is logged and not reported back.
void PelwickAppDelegate::beginLoginTransition() {
    auto state = setupStateManager();
    auto agent = state ? state->hxuseragent() : nullptr;
    if (!agent) return;
    // The agent client answers within the operation's bound; this wait gives
    // up by itself a little later.
    auto done = platform::BoundedWait::make(kHXReplyWait);
    agent->beginLoginTransition([done](bool success) {
        if (done->claim()) {
            HXLOGF_AT("-[PelwickAppDelegate performPreterminationTasks]_block_invoke_3", "Login transition {}",
                      success ? "succeeded" : "failed");
        }
        // Signalled whether or not the claim succeeded; the claim only decides whether this
        // handler may log the result.
        done->signal();
    });
    if (!done->wait()) HXLOG_AT("-[PelwickAppDelegate performPreterminationTasks]", "Login transition timed out");
}

// FLO skips the transition unconditionally, while the two management types skip it only when their
// own feature is enabled. With mdm_migration off, for instance, an MDMMigration run performs the
// transition like any default one.
bool PelwickAppDelegate::skipsLoginTransition() const {
    switch (secondaryDrummetType()) {
    case HXSecondaryType::FLO:
        return true;
    case HXSecondaryType::ForceMDMEnrollment:
        return featureEnabled("force_mdm_enroll");
    case HXSecondaryType::MDMMigration:
        return featureEnabled("mdm_migration");
    default:
        return false;
    }
}

// The tap and the timer are touched on the main thread because the termination tasks may be
// running on a background queue. Both members are emptied after use, so a second call finds
// nothing to do.
void PelwickAppDelegate::releaseEventTapAndFrontmostTimer(bool invalidateTimer) {
    platform::onMainThread([self = shared_from_this(), invalidateTimer] {
        if (self->eventTap_) {
            self->eventTap_->setEnabled(false);
            self->eventTap_.reset();
        }
        if (invalidateTimer && self->bringToFrontTimer_) {
            self->bringToFrontTimer_->invalidate();
            self->bringToFrontTimer_.reset();
        }
    });
}

// MARK: - The end of the setup session

void PelwickAppDelegate::applicationWillTerminate() {
    // If a background run of the tasks is under way this waits for it, which matters because the
    // skip flag tested below is set by those tasks.
    performPreterminationTasks();
    auto state = setupStateManager();
    const HXPrimaryType primary = state ? state->primaryDrummetType() : primaryDrummetType();
    if (primary == HXPrimaryType::MiniDrummet) return;
    if (pelwickTerminationShouldSkipDrummetSessionTeardown()) return;

    auto logReply = [](bool success) {
        HXLOGF_AT("-[PelwickAppDelegate applicationWillTerminate:]_block_invoke", "HXSA terminate drummet session: {}",
                  success ? "SUCCESS" : "FAILURE");
    };
    auto daemon = daemonOf(state);
    if (!daemon) return logReply(false);
    // The daemon client answers within the operation's bound; this wait gives
    // up by itself a little later.
    auto done = platform::BoundedWait::make(kHXReplyWait);
    // The state pointer needs no test of its own: daemonOf gives null for a null state, and that
    // case has already returned.
    daemon->terminateDrummetSessionTransitioningToUID(state->targetUID(), [done, logReply](bool success) {
        if (done->claim()) logReply(success);
        done->signal();
    });
    if (!done->wait()) {
        HXLOG_AT("-[PelwickAppDelegate applicationWillTerminate:]", "HXSA terminate drummet session: timed out");
    }
}

// MARK: - The first-login transition

void PelwickAppDelegate::doFirstLoginTransition(bool continuing) {
    // The first call decides for the whole run. After a call with continuing true, a later call
    // with false stops here and does not quit.
    if (firstLoginTransitionDone_.exchange(true)) return;
    HXLOG_AT("-[PelwickAppDelegate doFirstLoginTransition:]", "Performing first login transition");
    const std::optional<std::string> shortName =
        platform_.currentUserShortName ? platform_.currentUserShortName() : std::nullopt;
    auto state = setupStateManager();
    if (secondaryDrummetType() == HXSecondaryType::FLO && state) {
        if (auto tasks = state->preloginTasksManager()) tasks->phase1Complete();
    }

    if (continuing) {
        // When the screen lock is off there is no unlock to wait for, so no observation starts and
        // the setup item is not taken on this path.
        const bool screenLocks = platform_.screenLockEnabled && platform_.screenLockEnabled();
        if (screenLocks && platform_.observeDistributedNotification) {
            std::weak_ptr<PelwickAppDelegate> weakSelf = weak_from_this();
            screenlockObserver_ = platform_.observeDistributedNotification(
                kScreenIsUnlockedNotification, [weakSelf, shortName] {
                    if (auto self = weakSelf.lock()) self->screenDidUnlock(shortName);
                });
        }
        return;
    }
    if (firstLoginQuitDone_.exchange(true)) return;
    // The item must not outlive a run that ends here.
    if (shortName && platform_.takeOneTimeSetupItem) platform_.takeOneTimeSetupItem(*shortName);
    // The termination sequence may complete on any thread, so the quit is sent to the main queue.
    // The weak reference is checked there, and a delegate that has gone by then is simply not
    // asked to quit.
    auto quitOnMain = [weakSelf = weak_from_this()] {
        platform::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock()) self->quit();
        });
    };
    // The run ends here, so it ends as every run does: through the flow's
    // termination sequence, whose tasks before the first login (the run-time
    // analytics, the disk-encryption notes, the record) come before the
    // termination tasks that send the analytics. The sequence runs once; the
    // pane's move to the next pane shares the same run of it.
    if (auto flow = flowController()) {
        flow->performDrummetTerminationTasksWithCompletionHandler(std::move(quitOnMain));
    } else {
        quitOnMain();
    }
}

void PelwickAppDelegate::screenDidUnlock(const std::optional<std::string>& shortName) {
    // A notice that comes again before the observation has ended is ignored.
    if (!screenlockObserver_) return;
    constexpr const char* kName = "-[PelwickAppDelegate doFirstLoginTransition:]_block_invoke";
    // Anyone on the bus can post the notice; the setup item goes only to a
    // session whose screen the login service says is open. A notice that is
    // not believed changes nothing: the real unlock is still awaited.
    if (platform_.screenIsLocked && platform_.screenIsLocked()) {
        HXLOG_AT(kName, "Ignoring a screen-unlock notice: the screen is still locked");
        return;
    }
    HXLOG_AT(kName, "Screen has unlocked");
    auto state = setupStateManager();
    auto cirrant = state ? state->CirrantManager() : nullptr;
    if (shortName && platform_.takeOneTimeSetupItem) {
        std::optional<platform::Secret> item = platform_.takeOneTimeSetupItem(*shortName);
        if (item && cirrant) cirrant->setLocalUserSecret(std::move(item));
    }
    // Only the presence of the secret is logged, not its value.
    HXLOGF_AT(kName, "local secret: {}", cirrant && cirrant->localUserSecret() ? "found" : "not found");
    // Dropping the token ends the observation; do it after this handler has returned.
    platform::DispatchQueue::main()->async([token = std::move(screenlockObserver_)] {});
    // Empties the member whatever the move left in it, so that the test at the top of this method
    // turns away later notices.
    screenlockObserver_.reset();
}

// MARK: - Daemon callbacks

void PelwickAppDelegate::getDrummetWindowRepresentationFromApp(std::function<void(platform::Value)> reply) {
    platform::DispatchQueue::main()->async([weakSelf = weak_from_this(), reply = std::move(reply)] {
        auto self = weakSelf.lock();
        // The reply is called even when the delegate is gone, with an empty value, so the caller
        // is not left waiting.
        reply(self ? self->windowRepresentation() : platform::Value());
    });
}

// Must run on the main thread, as it reads windows and screens. No application or window gives an
// empty value; otherwise all four keys are present, and a missing picture or display number
// becomes an empty value under its key.
platform::Value PelwickAppDelegate::windowRepresentation() {
    auto* application = platform::ui::Application::current();
    platform::ui::Window* window = hcwc_ ? hcwc_->window() : nullptr;
    if (!application || !window) return platform::Value();

    auto& rendering = application->rendering();
    const std::optional<platform::Data> tiff =
        rendering.encode(contentViewPicture(rendering.snapshot(*window), *window), platform::ui::ImageFormat::TIFF);

    // The daemon expects the window's lower-left corner with y growing upward
    // from the main screen's lower-left corner; the toolkit's y grows downward.
    const platform::ui::Rect frame = window->frame();
    const platform::ui::Screen* mainScreen = application->mainScreen();
    const platform::ui::Rect main = mainScreen ? mainScreen->frame() : platform::ui::Rect();
    const double x = frame.minX() - main.minX();
    // For example, on a main screen from y 0 to y 900, a window from y 100 to y 700 has its lower
    // edge 200 above the bottom: 900 minus 700.
    const double y = main.maxY() - frame.maxY();

    std::optional<std::uint32_t> displayNumber;
    if (const platform::ui::Screen* screen = window->screen()) displayNumber = screen->displayNumber();

    platform::Value dictionary = platform::Value::dictionary();
    dictionary["kHXWindowDataKey"] = tiff ? platform::Value(*tiff) : platform::Value();
    dictionary["kHXWindowXPosKey"] = platform::Value(x);
    dictionary["kHXWindowYPosKey"] = platform::Value(y);
    dictionary["kHXWindowScreenNumberKey"] =
        displayNumber ? platform::Value(static_cast<std::int64_t>(*displayNumber)) : platform::Value();
    return dictionary;
}

void PelwickAppDelegate::exitDrummetApp(std::function<void(bool)> reply) {
    // The reply goes out before the quit is queued, so the answer does not depend on a process
    // that is already ending.
    reply(true);
    platform::DispatchQueue::main()->async([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->quit();
    });
}

// The daemon connection handles progress reports itself.
void PelwickAppDelegate::progressUpdate(float, const platform::Value&, const std::string&) {}

// MARK: - Tool actions

void PelwickAppDelegate::showSwitchControl() {
    auto state = setupStateManager();
    // Someone using the tools is at the machine, so the automatic advance is stopped first;
    // launchTool does the same.
    if (auto autoAdvance = state ? state->autoAdvanceManager() : nullptr) autoAdvance->cancelAutoAdvance();
    auto shields = hcwc_ ? hcwc_->shieldsController() : nullptr;
    auto status = shields ? shields->statusViewController() : nullptr;
    if (status) status->setSwitchItemHidden(!status->isSwitchItemHidden());
}

void PelwickAppDelegate::showConsole() {
    launchTool(platform_.consoleApplicationPath, "Failed to launch Console: {}");
}

void PelwickAppDelegate::showTerminal() {
    launchTool(platform_.terminalApplicationPath, "Failed to launch Terminal: {}");
}

// The failure format is chosen at run time, so the compiler does not check it: each caller must
// pass a string with exactly one placeholder, for the error text.
void PelwickAppDelegate::launchTool(const std::string& path, const char* failureFormat) {
    auto state = setupStateManager();
    if (auto autoAdvance = state ? state->autoAdvanceManager() : nullptr) autoAdvance->cancelAutoAdvance();
    if (auto error = launchApplicationAtPath(path)) {
        HXLOG_AT("-[PelwickAppDelegate launchTool]", fmt::format(fmt::runtime(failureFormat), HXSafeErrorString(error)));
    }
}

std::optional<platform::Error> PelwickAppDelegate::launchApplicationAtPath(const std::string& path) {
    if (!platform_.openApplication) return std::nullopt;
    struct Outcome {
        std::mutex mutex;
        std::optional<platform::Error> error;
    };
    // Held by shared pointer because the completion handler may run on another thread or after
    // this method has returned; the mutex guards the error between the two.
    auto outcome = std::make_shared<Outcome>();
    platform_.openApplication(
        path, {"-CorvanePersistence", "NO"},
        [outcome, weakSelf = weak_from_this()](std::optional<platform::Error> error, std::int64_t pid) {
            if (error) {
                std::lock_guard lock(outcome->mutex);
                outcome->error = std::move(error);
                return;
            }
            // The window server is the main thread's; waiting for the windows
            // happens in delayed main-queue calls, never by blocking.
            platform::DispatchQueue::main()->async([weakSelf, pid] {
                if (auto self = weakSelf.lock()) self->moveToolToSetupSpace(pid, kToolWindowRetries);
            });
        });
    std::lock_guard lock(outcome->mutex);
    return outcome->error;
}

// Looks for the tool's windows and, while there are none, queues itself again with one retry
// fewer. When the retries are used up it goes on with an empty list: the process is still assigned
// to the space, though no windows are added. A missing space ends the attempt without a retry.
void PelwickAppDelegate::moveToolToSetupSpace(std::int64_t pid, int retriesLeft) {
    auto* application = platform::ui::Application::current();
    if (!application) return;
    const std::vector<std::uint32_t> windows = windowNumbersForPID(static_cast<std::uint64_t>(pid));
    if (windows.empty() && retriesLeft > 0) {
        platform::DispatchQueue::main()->asyncAfter(kToolWindowRetryDelay, [weakSelf = weak_from_this(), pid,
                                                                            retriesLeft] {
            if (auto self = weakSelf.lock()) self->moveToolToSetupSpace(pid, retriesLeft - 1);
        });
        return;
    }
    auto& server = application->windowServer();
    const std::optional<std::uint64_t> space = server.spaceNamed(kSpaceName);
    if (!space) return;
    server.assignProcessToSpace(pid, *space);
    server.addWindowsToSpace(windows, *space);
}

std::vector<std::uint32_t> PelwickAppDelegate::windowNumbersForPID(std::uint64_t pid) const {
    std::vector<std::uint32_t> numbers;
    auto* application = platform::ui::Application::current();
    if (!application) return numbers;
    for (const auto& window : application->windowServer().onScreenWindows()) {
        // The sign is tested before the cast, because an owner of -1 would become the largest
        // unsigned value and could match a negative process number converted in the same way.
        if (window.ownerPID >= 0 && static_cast<std::uint64_t>(window.ownerPID) == pid) {
            numbers.push_back(window.number);
        }
    }
    return numbers;
}

// MARK: - Hosts of the quit manager and the lifecycle manager

platform::ui::Window* PelwickAppDelegate::mainWindow() { return hcwc_ ? hcwc_->window() : nullptr; }

void PelwickAppDelegate::orderOutWindow() {
    // window() may give null, in which case there is nothing to take off the screen.
    if (auto window = this->window()) window->orderOut();
}
