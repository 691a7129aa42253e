/*
 * Offers the cloud storage services and, on Continue, has the pane enable them before the flow
 * moves on. Whether it runs depends first on an eligibility rule and then on the cloud drive,
 * which is either already chosen in this run or looked up through the agent. Both the decision and
 * the completion may therefore be answered later, from another thread. One pane serves display and
 * enabling alike, so pane() creates it under a lock and returns the same object afterwards.
 */
#include "cloudaccount/storage/CirrantStorageFlowItem.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/storage/CirrantStorageServicesUpsellViewController.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/eligibility/HXStorageServicesRules.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

HXFlowItemDescriptor CirrantStorageFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantStorage;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::CirrantStorage;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto agent = state->hxuseragent();
        // No agent means no item, because needsToRun calls it without a check and the pane is
        // given it too.
        if (!agent) return nullptr;
        return std::make_shared<CirrantStorageFlowItem>(state, std::move(agent));
    };
    return d;
}

CirrantStorageFlowItem::CirrantStorageFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager,
                                               std::shared_ptr<HXUAProtocol> useragent)
    : setupStateManager_(setupStateManager),
      useragent_(std::move(useragent)),
      cloudManager_(setupStateManager->CirrantManager()),
      analyticsManager_(setupStateManager->analyticsManager()) {}

std::shared_ptr<CirrantStorageServicesUpsellViewController> CirrantStorageFlowItem::pane() {
    std::lock_guard lock(mutex_);
    // Enabling must act on the pane the person saw, so it is created once and its managers are set
    // before it is first returned. If the setup state has already gone, the pane is given a null
    // one.
    if (!viewController_) {
        viewController_ = std::make_shared<CirrantStorageServicesUpsellViewController>();
        viewController_->setUseragent(useragent_);
        viewController_->setCloudManager(cloudManager_);
        viewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return viewController_;
}

// pane() keeps the concrete type that flowItemCompleted needs for enableServicesWithCompletion,
// while the flow gets the base type here.
std::shared_ptr<PelwickViewController> CirrantStorageFlowItem::viewController() { return pane(); }

// The offer follows the drive: the agent is asked only when the rule offers
// the services and the drive is not being turned on in this run already.
void CirrantStorageFlowItem::needsToRun(NeedsToRunReply reply) {
    auto state = setupStateManager_.lock();
    if (!state || !HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, state->mdmSkipKeyManager()))
        return reply(false);
    auto concrete = std::dynamic_pointer_cast<CirrantManager>(cloudManager_);
    // Services to enable are listed only on the concrete manager. If the cast gives null, or the
    // drive isn't listed, the question goes to the agent.
    if (concrete && concrete->cirrantServicesToEnable().count(CirrantService::kCirrantDrive)) return reply(true);
    // The reply itself becomes the agent's completion, so the agent's answer is the decision and
    // this method returns without waiting for it.
    useragent_->cirrantServiceIsEnabled(CirrantService::kCirrantDrive, std::move(reply));
}

void CirrantStorageFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                               CompletionReply reply) {
    if (navigationType != PelwickWindowControllerNavigationType::Next)
        return reply(defaultFlowCompletionAction(navigationType));
    // The offer is marked as seen before enabling starts, so the mark doesn't depend on how that
    // turns out.
    HXSetSawCirrantStorageServicesUpsellNoSynchronize();
    // The pane is touched on the main thread; its completion may come on the
    // agent's thread.
    auto storage = pane();
    platform::DispatchQueue::main()->async([storage, reply = std::move(reply)]() mutable {
        // The flow is answered only from this completion, so it stays on the pane until enabling
        // has reported back. The outer lambda is mutable because the reply is moved out of it.
        storage->enableServicesWithCompletion([reply = std::move(reply)] {
            reply(defaultFlowCompletionAction(PelwickWindowControllerNavigationType::Next));
        });
    });
}
