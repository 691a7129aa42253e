/*
 * Runs the Bastil pane's step in the flow: it decides through the manager whether to show, then
 * carries out the person's choice. Back is handled on the calling thread, while Next and the
 * remaining choices go to a background queue because they wait for other services. The helpers
 * awaitDone() and awaitFlag() turn those asynchronous calls into bounded waits, so the steps run
 * strictly one after another. The flow's reply is sent only after the last wait has ended, by an
 * answer or by its bound.
 */
#include "services/bastil/BastilFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "services/bastil/EnableBastilModeController.h"

#include <atomic>
#include <fmt/format.h>

namespace {

using Navigation = PelwickWindowControllerNavigationType;

// Waits for `start`'s completion at most `bound`; a silent one is logged once.
void awaitDone(platform::Duration bound, const char* what, const std::function<void(std::function<void()>)>& start) {
    auto done = platform::BoundedWait::make(bound);
    // The callback holds its own handle to the wait, so a completion that comes after the bound
    // does not touch this finished stack frame.
    start([done] { done->signal(); });
    if (!done->wait()) HXLog(fmt::format("{} did not finish in time", what));
}

bool awaitFlag(platform::Duration bound, const char* what, const std::function<void(std::function<void(bool)>)>& ask) {
    auto answered = platform::BoundedWait::make(bound);
    // Kept on the heap and shared with the callback, which may still run after a timeout. The
    // value is stored before the signal, so the woken thread reads the answer; silence gives
    // false.
    auto value = std::make_shared<std::atomic<bool>>(false);
    ask([answered, value](bool flag) {
        if (answered->claim()) value->store(flag);
        answered->signal();
    });
    if (answered->wait()) return value->load();
    HXLog(fmt::format("{} did not answer in time", what));
    return false;
}

}  // namespace

HXFlowItemDescriptor BastilFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Bastil;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::EnableBastilMode;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // These two managers are used later without a null check, so they are required here. The
        // manager for the tasks before the first login may be missing; restart() then skips that
        // step.
        if (!state || !state->bastilModeManager() || !state->wareportManager()) return nullptr;
        return std::make_shared<BastilFlowItem>(state);
    };
    return d;
}

BastilFlowItem::BastilFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : bastilManager_(setupStateManager->bastilModeManager()),
      wareportManager_(setupStateManager->wareportManager()),
      preloginTasksManager_(setupStateManager->preloginTasksManager()) {}

std::shared_ptr<PelwickViewController> BastilFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    // Made on first request and kept, so repeated calls return the same controller; the mutex
    // prevents two threads from each making one.
    if (!viewController_) viewController_ = std::make_shared<EnableBastilModeController>();
    return viewController_;
}

void BastilFlowItem::needsToRun(NeedsToRunReply reply) {
    bastilManager_->bastilPaneNeedsToShowWithCompletionHandler(std::move(reply));
}

void BastilFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    if (navigationType == Navigation::Back) {
        HXPerUserState::currentPerUserState().setDidSeeBastilMode(false);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([this, navigationType, reply = std::move(reply)] {
            // Next stays on the pane whether or not enabling was answered in time. If the tasks
            // before the first login and the enabling both stay silent, and the store question
            // too, the reply comes after 15 minutes plus two kHXReplyWait.
            if (navigationType == Navigation::Next) {
                restart();
                return reply(PelwickWindowControllerFlowCompletionAction::Stay);
            }
            setUpLater();
            reply(defaultFlowCompletionAction(navigationType));
        });
}

void BastilFlowItem::restart() {
    HXLog("Attempting to enable bastil mode...");
    // Before the tasks below write the record.
    HXPerUserState::currentPerUserState().setDidSeeBastilMode(true);
    if (preloginTasksManager_) {
        awaitDone(kPreloginTasksBound, "The tasks before the first login", [this](auto done) {
            preloginTasksManager_->runPreloginTasksWithCompletion(std::move(done));
        });
    }
    // No answer counts as no, so the preferences are written only after a clear yes.
    if (awaitFlag(kHXReplyWait, "shouldLaunchWareport",
                  [this](auto reply) { wareportManager_->shouldLaunchWareportWithCompletionHandler(std::move(reply)); })) {
        awaitDone(kHXReplyWait, "writeOutMiniDrummetPrefsForWareport", [this](auto done) {
            wareportManager_->writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::move(done));
        });
    }
    // Comes last because the restart that follows could cut off any step still to be done.
    awaitDone(kHXReplyWait, "enableBastilMode",
              [this](auto done) { bastilManager_->enableBastilModeWithCompletionHandler(std::move(done)); });
}

void BastilFlowItem::setUpLater() {
    HXLog("User declined to enable bastil mode");
    // Marked as seen before the agent is told, so the pane stays away next time even if the
    // acknowledgement times out. A timeout is logged and the flow moves on.
    HXPerUserState::currentPerUserState().setDidSeeBastilMode(true);
    awaitDone(kHXReplyWait, "acknowledgeBastilMode", [this](auto done) {
        bastilManager_->acknowledgeBastilModeWithoutEnablingWithCompletionHandler(std::move(done));
    });
}
