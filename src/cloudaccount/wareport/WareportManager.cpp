/*
 * Decides whether the store should open at the end of setup and offers the agent calls and launch
 * preferences around it. The decision goes from local checks to the agent, and a missing agent or
 * preferences handler is answered at once, so callers that pass a completion are not left waiting.
 * launchWareportAndQuit is a separate path that ends the app once the launch has succeeded.
 */
#include "cloudaccount/wareport/WareportManager.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickAppDelegateQuitting.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"

WareportManager::WareportManager(std::shared_ptr<HXUAProtocol> userAgent,
                                 std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager,
                                 HXPerUserState& perUserState,
                                 std::shared_ptr<LaunchPreferencesHandlerProtocol> launchPreferencesHandler, Quit quit)
    : userAgent_(std::move(userAgent)),
      skipKeyManager_(std::move(skipKeyManager)),
      perUserState_(perUserState),
      launchPreferencesHandler_(std::move(launchPreferencesHandler)),
      quit_(std::move(quit)) {}

// Only the last step asks another process; the first two answer at once.
void WareportManager::shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> completion) {
    // The skip key comes first, so it wins even when the migration cookie would ask for the pane
    // again.
    if (skipKeyManager_ && skipKeyManager_->shouldSkipPane(PelwickSkipKey::Wareport)) return completion(false);
    // Seen without the cookie ends here with false. Seen with the cookie, or not seen yet, goes on
    // to the agent.
    if (perUserState_.didSeeWareport() && !HXNeedsPostMigrationWareportCookieExists()) return completion(false);
    if (!userAgent_) return completion(false);
    userAgent_->determineWareportLaunchRequirementsWithCompletion(
        HXUAProtocol::FlagReply([completion = std::move(completion)](bool launch) { completion(launch); }));
}

void WareportManager::getWareportMessageWithCompletionHandler(
    std::function<void(std::optional<std::string> message)> completion) {
    if (!userAgent_) return completion(std::nullopt);
    userAgent_->wareportMessageWithCompletion(std::move(completion));
}

void WareportManager::writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) {
    // There is nothing to write without a handler, but the caller still waits for its completion.
    if (!launchPreferencesHandler_) return completion();
    launchPreferencesHandler_->setMiniDrummetLaunchWithUserAgent(userAgent_, HXMiniDrummetLaunchReason::Wareport,
                                                                 perUserState_, std::move(completion));
}

void WareportManager::cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) {
    if (!launchPreferencesHandler_) return completion();
    launchPreferencesHandler_->clearMiniDrummetLaunchWithUserAgent(userAgent_, std::move(completion));
}

void WareportManager::launchWareportAndQuit() {
    if (!userAgent_) return;
    // Takes a copy of quit_ instead of this, so the manager need not outlive the agent's reply.
    userAgent_->launchWareportWithCompletion([quit = quit_](std::optional<platform::Error> error) {
        if (error) {
            HXLOG_FAULT_AT("-[WareportManager launchWareportAndQuit]",
                           "Failed to launch wareport with error: " + HXSafeErrorString(error));
            // A failed launch leaves the app running.
            return;
        }
        // The agent's reply may arrive on another thread, so the quit is passed to the main queue.
        platform::DispatchQueue::main()->async(quit);
    });
}

void WareportManager::quitThroughTheApplicationDelegate() {
    auto* app = platform::ui::Application::current();
    // The cast also gives null for a missing delegate or one that cannot quit this way, and then
    // nothing happens.
    auto delegate = app ? std::dynamic_pointer_cast<PelwickAppDelegateQuitting>(app->delegate()) : nullptr;
    if (delegate) delegate->quit();
}
