#include "cloudaccount/signin/CirrantRepromptFlowItem.h"

#include "cloudaccount/signin/CirrantLoginRepromptViewController.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/state/SetupStateManager.h"

HXFlowItemDescriptor CirrantRepromptFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantReprompt;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO};
    d.skipKey = PelwickSkipKey::CorvaneID;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state->hxuseragent()) return nullptr;
        return std::make_shared<CirrantRepromptFlowItem>(state);
    };
    return d;
}

CirrantRepromptFlowItem::CirrantRepromptFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : CirrantBaseFlowItem(setupStateManager) {}

std::shared_ptr<PelwickViewController> CirrantRepromptFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<CirrantLoginRepromptViewController>();
        viewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return viewController_;
}

// The re-prompt runs only for a user who is already signed in.
void CirrantRepromptFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!shouldRunCirrantFlow()) return reply(false);
    reply(cirrantUtilities_ && cirrantUtilities_->targetUserSignedIntoCirrant(useragent_));
}
