/*
 * Decides whether the Bastil pane is shown and carries out its actions through the user agent and
 * the launch preferences handler. Public calls return at once: their work runs on a global queue,
 * where askFlag() and awaitDone() block for at most replyBound_ per question. The completion, if
 * given, follows on the same thread when the work is over, even if the agent stayed silent. The
 * object must be owned by a shared_ptr, since each queued task takes a strong reference to it.
 */
#include "services/bastil/BastilModeManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// Needs both the launch argument and internal content. make() evaluates this once, so the result
// stays fixed for the manager's lifetime.
bool launchedForBastilTest() {
    const auto arguments = platform::Preferences::launchArguments();
    if (std::find(arguments.begin(), arguments.end(), "-HXTestBastilMode") == arguments.end()) return false;
    return platform::BuildInfo::hasInternalContent("corvane.Arvenel");
}

// A debug value counts only as a number (a boolean included) that is true.
bool debugNumberIsTrue(std::string_view key) {
    auto value = HXDebugInitializationDictValueForKey(key);
    // The number 1 or a boolean true passes; 0, a missing key or the string "1" does not.
    return value && (value->isBool() || value->isNumber()) && value->truthValue();
}

void timedOut(const char* operation) { HXLog(fmt::format("{} did not answer in time", operation)); }

}  // namespace

std::shared_ptr<BastilModeManager> BastilModeManager::make(std::shared_ptr<HXUAProtocol> userAgent,
                                                           std::shared_ptr<LaunchPreferencesHandlerProtocol> handler) {
    // The agent is mandatory because the methods dereference it unchecked. The handler may be
    // null; the methods that use it test it first.
    if (!userAgent) return nullptr;
    return std::make_shared<BastilModeManager>(std::move(userAgent), std::move(handler), launchedForBastilTest(),
                                               kHXReplyWait);
}

BastilModeManager::BastilModeManager(std::shared_ptr<HXUAProtocol> userAgent,
                                     std::shared_ptr<LaunchPreferencesHandlerProtocol> handler, bool debugBastil,
                                     platform::Duration replyBound)
    : userAgent_(std::move(userAgent)),
      launchPreferencesHandler_(std::move(handler)),
      debugBastil_(debugBastil),
      replyBound_(replyBound) {}

void BastilModeManager::runTask(std::function<void()> body, std::function<void()> completion) const {
    // Bodies passed in capture a raw `this`; this strong reference keeps the manager alive until
    // body and completion have run. An early return inside a body leaves only the body, so the
    // completion still follows.
    auto self = shared_from_this();
    platform::DispatchQueue::global()->async([self, body = std::move(body), completion = std::move(completion)] {
        body();
        if (completion) completion();
    });
}

// Asks the agent one yes-or-no question, chosen by member pointer, and blocks for the answer.
// Silence is logged and becomes false, so callers cannot tell it from a real no.
bool BastilModeManager::askFlag(const char* operation, void (HXUAProtocol::*ask)(std::function<void(bool)>)) const {
    auto answer = HXWaitForAnswer<bool>(replyBound_, [&](auto deliver) { ((*userAgent_).*ask)(std::move(deliver)); });
    if (!answer) timedOut(operation);
    return answer.value_or(false);
}

void BastilModeManager::awaitDone(const char* operation,
                                  const std::function<void(std::function<void()>)>& start) const {
    auto done = platform::BoundedWait::make(replyBound_);
    start([done] { done->signal(); });
    if (!done->wait()) timedOut(operation);
}

// Checks run from strongest to weakest: the debug switches override even the seen flag, and the
// agent is asked last because each question can block. A silent agent fails the admin check and
// ends after one bound. If only that check is answered yes, the two status questions time out in
// turn and the pane is skipped after two further bounds.
bool BastilModeManager::bastilPaneNeedsToShow() const {
    if (debugBastil_) {
        HXLog("Showing bastil pane because debug flag is set");
        return true;
    }
    if (debugNumberIsTrue("ForceBastilMode")) {
        HXLog("Forcing bastil pane to show due to cookie file");
        return true;
    }
    if (HXPerUserState::currentPerUserState().didSeeBastilMode()) {
        HXLog("Skipping bastil pane, user has already seen it");
        return false;
    }
    if (!askFlag("userIsAdmin", &HXUAProtocol::userIsAdmin)) {
        HXLog("User is not admin, skipping bastil mode");
        return false;
    }
    // A timeout here reads as "not enabled", so the decision passes on to the Cirrant question
    // instead of ending.
    if (askFlag("getCurrentBastilModeStatusWithCompletion", &HXUAProtocol::getCurrentBastilModeStatusWithCompletion)) {
        HXLog("Skipping bastil pane, bastil mode already enabled");
        return false;
    }
    if (askFlag("getBastilModeStatusFromCirrantWithCompletion",
                &HXUAProtocol::getBastilModeStatusFromCirrantWithCompletion)) {
        HXLog("Showing bastil pane as it is enabled in Cirrant");
        return true;
    }
    HXLog("Skipping bastil pane, not needed");
    return false;
}

void BastilModeManager::bastilPaneNeedsToShowWithCompletionHandler(std::function<void(bool)> completion) {
    auto self = shared_from_this();
    // runTask() is not used because this completion carries a result, but the strong reference
    // serves the same purpose.
    platform::DispatchQueue::global()->async([self, completion = std::move(completion)] {
        const bool show = self->bastilPaneNeedsToShow();
        if (completion) completion(show);
    });
}

void BastilModeManager::enableBastilModeWithCompletionHandler(std::function<void()> completion) {
    runTask(
        [this] {
            // With either debug switch on, the pane can be walked through without activating
            // anything, and the completion still arrives.
            if (debugBastil_) return HXLog("Skipping bastil enablement because debug flag is set");
            if (debugNumberIsTrue("SkipBastilModeEnablement"))
                return HXLog("Skipping bastil enablement due to cookie file");
            HXLog("Enabling bastil mode...");
            // The agent's answer is not passed on. The completion therefore means that the attempt
            // is over, not that the mode is on.
            askFlag("activateBastilModeWithCompletion", &HXUAProtocol::activateBastilModeWithCompletion);
        },
        std::move(completion));
}

void BastilModeManager::acknowledgeBastilModeWithoutEnablingWithCompletionHandler(std::function<void()> completion) {
    runTask(
        [this] {
            askFlag("acknowledgeBastilModeWithoutActivationWithCompletion",
                    &HXUAProtocol::acknowledgeBastilModeWithoutActivationWithCompletion);
        },
        std::move(completion));
}

void BastilModeManager::writeOutMiniDrummetPrefsForBastilWithCompletionHandler(std::function<void()> completion) {
    runTask(
        [this] {
            // Without a handler there is nothing to write, and the completion runs straight away.
            if (!launchPreferencesHandler_) return;
            awaitDone("setMiniDrummetLaunchWithUserAgent", [this](std::function<void()> done) {
                launchPreferencesHandler_->setMiniDrummetLaunchWithUserAgent(
                    userAgent_, HXMiniDrummetLaunchReason::Bastil, HXPerUserState::currentPerUserState(),
                    std::move(done));
            });
        },
        std::move(completion));
}

void BastilModeManager::cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) {
    runTask(
        [this] {
            if (!launchPreferencesHandler_) return;
            // The wait makes the completion follow the clearing itself, or the bound if the
            // handler stays silent, rather than the mere sending of the request.
            awaitDone("clearMiniDrummetLaunchWithUserAgent", [this](std::function<void()> done) {
                launchPreferencesHandler_->clearMiniDrummetLaunchWithUserAgent(userAgent_, std::move(done));
            });
        },
        std::move(completion));
}

void BastilModeManager::prefetchBastilPaneCloudInformation() {
    runTask(
        [this] {
            // Two optionals are nested here: the outer one is empty when no answer came in time,
            // the inner one when the agent answered without an error. An answered prefetch that
            // holds no error logs nothing.
            auto answer = HXWaitForAnswer<std::optional<platform::Error>>(replyBound_, [this](auto deliver) {
                userAgent_->prefetchBastilModeCirrantWithCompletion(std::move(deliver));
            });
            if (!answer) return timedOut("prefetchBastilModeCirrantWithCompletion");
            // The first dereference reaches the inner optional, the next two the error within it,
            // whose address is passed on; this is valid only after the test for an error.
            if (*answer) HXLog("Error attempting prefetch: " + HXSafeErrorString(&**answer));
        },
        nullptr);
}
