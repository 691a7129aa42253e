/*
 * Connects the store hand-off to the setup flow. The descriptor's factory takes the agent and the
 * manager from the setup state, the manager decides whether the item runs, and completing it
 * forward starts the launch through the agent. The flow gets its completion reply only after the
 * agent has answered.
 */
#include "cloudaccount/wareport/WareportFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/wareport/LaunchWareportViewController.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"

HXFlowItemDescriptor WareportFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Wareport;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Wareport;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto agent = state->hxuseragent();
        if (!agent) return nullptr;
        auto manager = state->wareportManager();
        if (!manager) return nullptr;
        return std::make_shared<WareportFlowItem>(std::move(manager), HXPerUserState::currentPerUserState(),
                                                  std::move(agent));
    };
    return d;
}

WareportFlowItem::WareportFlowItem(std::shared_ptr<WareportManagerProtocol> wareportManager,
                                   HXPerUserState& perUserState, std::shared_ptr<HXUAProtocol> userAgent)
    : wareportManager_(std::move(wareportManager)), perUserState_(perUserState), userAgent_(std::move(userAgent)) {}

std::shared_ptr<PelwickViewController> WareportFlowItem::viewController() {
    // The lock makes callers on different threads share one pane instead of each building its own.
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<LaunchWareportViewController>();
        viewController_->setWareportMessage(message_);
    }
    return viewController_;
}

void WareportFlowItem::needsToRun(NeedsToRunReply reply) {
    // The reply may come before this call returns or later, when the agent has to be asked.
    wareportManager_->shouldLaunchWareportWithCompletionHandler(std::move(reply));
}

// A failed launch still leaves the pane seen and the store marked as
// launching: the run moves on either way.
void WareportFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    if (navigationType != PelwickWindowControllerNavigationType::Next) {
        // Leaving in any other direction takes the seen mark back, so that WareportManager does
        // not rule the pane out as already seen next time.
        perUserState_.setDidSeeWareport(false);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    // Both marks are set before the agent is asked, so they are in place when its reply lets the
    // flow go on.
    perUserState_.setDidSeeWareport(true);
    wareportManager_->setWareportWillLaunch();
    // Captures only the reply and not this, so the item may be gone by the time the agent answers.
    userAgent_->launchWareportWithCompletion([reply = std::move(reply)](std::optional<platform::Error> error) {
        if (error)
            HXLOG_FAULT_AT("WareportFlowItem.flowItemCompleted(navigationType:)",
                           "Failed to launch wareport with error: " + HXSafeErrorString(error));
        reply(defaultFlowCompletionAction(PelwickWindowControllerNavigationType::Next));
    });
}
