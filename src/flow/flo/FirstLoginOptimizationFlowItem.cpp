/*
 * Registers the first-login optimisation pane for runs of primary type MiniDrummet with secondary
 * type FLO, and drives its stay in the flow. The descriptor's factory receives the shared setup
 * state, the item keeps it, and the pane gets it when it is first asked for.
 */
#include "flow/flo/FirstLoginOptimizationFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/flo/FirstLoginOptimizationViewController.h"
#include "flow/state/SetupStateManager.h"

#include <fmt/format.h>

HXFlowItemDescriptor FirstLoginOptimizationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::FirstLoginOptimization;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::FLO};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<FirstLoginOptimizationFlowItem>(state);
    };
    return d;
}

FirstLoginOptimizationFlowItem::FirstLoginOptimizationFlowItem(std::shared_ptr<SetupStateManager> setupStateManager)
    : setupStateManager_(std::move(setupStateManager)) {}

std::shared_ptr<PelwickViewController> FirstLoginOptimizationFlowItem::viewController() {
    // Built on first request, so making the item alone creates no pane; the state is set before a
    // caller sees it.
    if (!viewController_) {
        viewController_ = std::make_shared<FirstLoginOptimizationViewController>();
        viewController_->setSetupStateManager(setupStateManager_);
    }
    return viewController_;
}

void FirstLoginOptimizationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                       CompletionReply reply) {
    // Another button is logged as a fault but does not hold the person here: Back logs 3 and still
    // gets Forward.
    if (navigationType != PelwickWindowControllerNavigationType::Next) {
        HXLOG_FAULT_AT("-[FirstLoginOptimizationFlowItem flowItemCompletedWithNavigationType:]",
                       fmt::format("Somehow attempting to navigate {} from FLO", static_cast<std::uint64_t>(navigationType)));
    }
    reply(PelwickWindowControllerFlowCompletionAction::Forward);
}
