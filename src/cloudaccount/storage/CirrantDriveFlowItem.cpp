/*
 * Offers the move to the cloud drive and, on Continue, records it with the cloud manager and
 * analytics. The decision to run is left to a shared eligibility rule, asked with the setup state
 * and the agent. What is recorded here also steers the storage offer, which looks for the drive
 * among the services to enable.
 */
#include "cloudaccount/storage/CirrantDriveFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/storage/CirrantDriveUpsellViewController.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

HXFlowItemDescriptor CirrantDriveFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantDrive;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO,
                                 HXSecondaryType::ResumePostUserSessionChange};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<CirrantDriveFlowItem>(state);
    };
    return d;
}

CirrantDriveFlowItem::CirrantDriveFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : setupStateManager_(setupStateManager),
      cloudManager_(std::dynamic_pointer_cast<CirrantManager>(setupStateManager->CirrantManager())),
      useragent_(setupStateManager->hxuseragent()),
      analyticsManager_(setupStateManager->analyticsManager()) {}

std::shared_ptr<PelwickViewController> CirrantDriveFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<CirrantDriveUpsellViewController>();
        viewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return viewController_;
}

void CirrantDriveFlowItem::needsToRun(NeedsToRunReply reply) {
    auto state = setupStateManager_.lock();
    // A missing agent or an expired state answers false, so the rule is asked only with both
    // present.
    if (!useragent_ || !state) return reply(false);
    reply(HXTargetUserGetsCirrantDriveUpsell(state.get(), useragent_, nullptr));
}

void CirrantDriveFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                             CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Next) {
        if (cloudManager_) cloudManager_->setHasBeenOfferedCirrantDriveMigration(true);
        HXLog("Forcing Cirrant drive to ON due to EOL.");
        if (analyticsManager_) analyticsManager_->optedInToFeature(true, "cirrant_drive");
        // Tested a second time, instead of joining the block above, so that the analytics note
        // stays between the offer record and the two settings.
        if (cloudManager_) {
            cloudManager_->setMigrateToCirrantDrive(true);
            // CirrantStorageFlowItem::needsToRun looks for this entry and, when it finds it,
            // doesn't ask the agent whether the drive is enabled.
            cloudManager_->addCirrantServiceToEnable(CirrantService::kCirrantDrive);
        }
    }
    reply(defaultFlowCompletionAction(navigationType));
}
