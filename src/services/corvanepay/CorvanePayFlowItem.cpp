/*
 * Offers the payment pane as a step of the flow: the descriptor says which setups it applies to
 * and how to make it, needsToRun asks the offer rule, and viewController builds the pane on first
 * request and returns the same one afterwards.
 */
#include "services/corvanepay/CorvanePayFlowItem.h"

#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/state/SetupStateManager.h"
#include "services/corvanepay/CorvanePayEnrollmentViewController.h"

HXFlowItemDescriptor CorvanePayFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CorvanePay;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Payment;
    // Refuses a null state here, because needsToRun dereferences the state without a check.
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state) return nullptr;
        return std::make_shared<CorvanePayFlowItem>(state);
    };
    return d;
}

CorvanePayFlowItem::CorvanePayFlowItem(std::shared_ptr<SetupStateManager> setupStateManager)
    : setupStateManager_(std::move(setupStateManager)) {}

std::shared_ptr<PelwickViewController> CorvanePayFlowItem::viewController() {
    // The lock keeps two simultaneous first requests from building two panes.
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<CorvanePayEnrollmentViewController>();
        viewController_->setSetupStateManager(setupStateManager_);
    }
    return viewController_;
}

void CorvanePayFlowItem::needsToRun(NeedsToRunReply reply) {
    // The reply is called before this method returns, on the caller's thread.
    reply(HXTargetUserGetsCorvanePayEnrollment(setupStateManager_.get(), setupStateManager_->hxuseragent(),
                                               setupStateManager_->mdmSkipKeyManager()));
}
