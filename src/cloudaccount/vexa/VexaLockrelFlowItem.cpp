/*
 * Decides whether the sync offer is shown and carries out the choice made on it. runsForStatus
 * needs both the enrolled status and the upsell rule; flowItemCompleted then reads the pane's
 * radio choice, passes it to analytics, the cloud manager and the agent, and replies to the flow
 * last. It holds up its caller until the agent answers or the wait runs out.
 */
#include "cloudaccount/vexa/VexaLockrelFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaLockrelOptInController.h"
#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"

VexaLockrelFlowItem::VexaLockrelFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : VexaBaseFlowItem(setupStateManager), analyticsManager_(setupStateManager->analyticsManager()) {}

std::shared_ptr<PelwickViewController> VexaLockrelFlowItem::viewController() { return pane(lockrelViewController_); }

bool VexaLockrelFlowItem::runsForStatus(std::int64_t status) const {
    if (status != HXVexaEnrolled) return false;
    auto state = setupStateManager_.lock();
    // The state manager is held weakly; if it is gone, the step does not run.
    return state && HXTargetUserGetsVexaSyncUpsell(*state, useragent_);
}

void VexaLockrelFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                            CompletionReply reply) {
    HXStampSawSyncSetup();
    auto pane = std::static_pointer_cast<VexaLockrelOptInController>(viewController());
    // The pane stores 0 for use and 1 for don't use, so 0 turns sync on.
    const bool syncOn = pane->setupLockrelOrNot() == 0;
    if (analyticsManager_) analyticsManager_->optedInToFeature(syncOn, "lockrel_sync");
    if (cloudManager_) {
        if (syncOn) {
            cloudManager_->addCirrantServiceToEnable(kLockrelSyncService);
        } else {
            cloudManager_->removeCirrantServiceToEnable(kLockrelSyncService);
            // Raised only when sync is declined. Accepting does not lower it here; the pane does
            // that in willBecomeVisible.
            cloudManager_->setAbortSyncSetup(true);
        }
    }
    auto answered = platform::BoundedWait::make(kHXReplyWait);
    auto failure = std::make_shared<std::optional<platform::Error>>();
    useragent_->setVexaLockrelSyncEnabled(syncOn, [answered, failure](bool success, std::optional<platform::Error> error) {
        // A reply that cannot claim the wait leaves without writing, so it does not disturb the
        // time-out error set below.
        if (!answered->claim()) return;
        // A failure that brings no error gets a stand-by one with code 1, so it is still logged.
        if (!success) *failure = error.value_or(platform::Error("corvane.hxuseragent", 1));
        answered->signal();
    });
    if (!answered->wait()) *failure = platform::Error("corvane.Arvenel.timeout", 60);
    if (*failure) HXLogFault("Failed to enable lockrel synch with error: " + HXSafeErrorString(*failure));
    reply(defaultFlowCompletionAction(navigationType));
}
