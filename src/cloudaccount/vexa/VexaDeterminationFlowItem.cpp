/*
 * Chooses where the flow goes when the enrollment pane is left. The status is looked at first and
 * outranks the navigation type: one that ended the enrollment is settled inside the switch, and
 * only the others are treated as ordinary navigation. Each path gives exactly one reply.
 */
#include "cloudaccount/vexa/VexaDeterminationFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/vexa/HXVexaEnrollmentStatus.h"
#include "cloudaccount/vexa/VexaDeterminationViewController.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"

std::shared_ptr<PelwickViewController> VexaDeterminationFlowItem::viewController() { return pane(viewController_); }

void VexaDeterminationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                  CompletionReply reply) {
    using Action = PelwickWindowControllerFlowCompletionAction;
    const std::int64_t current = status();
    switch (current) {
    case HXVexaEnrollFailed:
    case HXVexaShouldPromptForAccountUnlock:
    case HXVexaShouldPromptForAccountLockOut:
    case HXVexaShouldPromptForGeneric:
    case HXVexaStatusUnknown:
        HXLog("Vexa flow status " + HXVexaStatusCaseName(current));
        // Tested before the retry, so that a cloud setup already given up moves forward in a
        // MiniDrummet run too. With status 6 such a run replies Back, but HideSpinnerAndForward
        // once abortSetup is set.
        if (cloudManager_ && cloudManager_->abortSetup()) return reply(Action::HideSpinnerAndForward);
        if (primaryType_ == HXPrimaryType::MiniDrummet) {
            HXLog("Retrying Cirrant sign in...");
            return reply(Action::Back);
        }
        HXLog("Unable to retry cirrant sign in in full drummet, continuing without cirrant");
        return reply(Action::HideSpinnerAndForward);
    default:
        break;
    }
    // Leaving by anything but Next takes the default action and starts no priming tasks.
    if (navigationType != PelwickWindowControllerNavigationType::Next)
        return reply(defaultFlowCompletionAction(navigationType));
    auto state = setupStateManager_.lock();
    HXNeighbourDefaults::kickoffPrimingTasks(state ? state->preloginTasksManager().get() : nullptr);
    reply(Action::HideSpinnerAndForward);
}
