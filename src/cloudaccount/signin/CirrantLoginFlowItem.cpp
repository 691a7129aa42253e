#include "cloudaccount/signin/CirrantLoginFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/signin/CirrantLoginViewController.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"

HXFlowItemDescriptor CirrantLoginFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::CirrantLogin;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::CorvaneID;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<CirrantLoginFlowItem>(state);
    };
    d.flowItemSkipped = &CirrantLoginFlowItem::flowItemSkipped;
    return d;
}

void CirrantLoginFlowItem::flowItemSkipped(FlowItemSkipReason, SetupStateManager& setupStateManager) {
    if (setupStateManager.primaryDrummetType() == HXPrimaryType::Pelwick)
        HXNeighbourDefaults::kickoffPrimingTasks(setupStateManager.preloginTasksManager().get());
}

CirrantLoginFlowItem::CirrantLoginFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : CirrantBaseFlowItem(setupStateManager),
      preloginTasksManager_(setupStateManager->preloginTasksManager()),
      cloudConfigurationManager_(setupStateManager->cloudConfigurationManager()) {}

std::shared_ptr<PelwickViewController> CirrantLoginFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) {
        viewController_ = std::make_shared<CirrantLoginViewController>();
        viewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return viewController_;
}

bool CirrantLoginFlowItem::shouldRunCirrantFlow() {
    if (!CirrantBaseFlowItem::shouldRunCirrantFlow()) return false;
    if (secondaryDrummetType_ == HXSecondaryType::ResumePostUserSessionChange) {
        // Its answer is not used: the sign-in question follows in every case.
        auto migrated = platform::BoundedWait::make(kMigrationBound);
        HXNeighbourDefaults::migrateSSOCredentials(cloudConfigurationManager_.get(),
                                                   [migrated](bool) { migrated->signal(); });
        if (!migrated->wait()) HXLog("Timed out waiting for the single sign-on credentials migration");
    }
    if (cirrantUtilities_ && cirrantUtilities_->targetUserSignedIntoCirrant(useragent_)) {
        HXLog("Skipping Cirrant sign in because user is already signed in");
        return false;
    }
    return true;
}

void CirrantLoginFlowItem::needsToRun(NeedsToRunReply reply) { reply(shouldRunCirrantFlow()); }

void CirrantLoginFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                             CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Next && analyticsManager_)
        analyticsManager_->optedInToFeature(optedIntoCirrant(), "cirrant_first_login");
    if (secondaryDrummetType_ == HXSecondaryType::ResumePostUserSessionChange &&
        (!cloudManager_ || cloudManager_->acAccount().isNull())) {
        HXLog("ResumePostUserSessionChange and no Corvane Account, triggering priming tasks");
        HXNeighbourDefaults::kickoffPrimingTasks(preloginTasksManager_.get());
    }
    reply(defaultFlowCompletionAction(navigationType));
}
