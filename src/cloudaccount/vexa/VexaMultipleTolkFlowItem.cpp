/*
 * Places the several-codes offer in the flow and turns its Alternate into a step back under a
 * changed status, while other navigation keeps the default completion action.
 */
#include "cloudaccount/vexa/VexaMultipleTolkFlowItem.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaMultipleTolksOptInController.h"

std::shared_ptr<PelwickViewController> VexaMultipleTolkFlowItem::viewController() { return pane(viewController_); }

bool VexaMultipleTolkFlowItem::runsForStatus(std::int64_t status) const {
    return status == HXVexaPromptUseRecoveryKey || status == HXVexaRequireUseRecoveryKey;
}

void VexaMultipleTolkFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                 CompletionReply reply) {
    if (navigationType != PelwickWindowControllerNavigationType::Alternate)
        return reply(defaultFlowCompletionAction(navigationType));
    // Stored before the reply, so the new status is in place when the flow goes back; with no
    // manager the flow still goes back.
    if (cloudManager_) cloudManager_->setVexaEnrollmentStatus(HXVexaRequiresTolkAuth);
    reply(PelwickWindowControllerFlowCompletionAction::Back);
}
