#include "management/proximity/ProximityZeltEnrollmentFlowItem.h"

#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/proximity/ProximityZeltViewController.h"

ProximityZeltEnrollmentFlowItem::ProximityZeltEnrollmentFlowItem(
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager)
    : enrollmentManager_(std::move(enrollmentManager)) {}

HXFlowItemDescriptor ProximityZeltEnrollmentFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::ProximityZeltEnrollment;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = state ? state->proximityZeltEnrollmentManager() : nullptr;
        if (!manager) return nullptr;
        return std::make_shared<ProximityZeltEnrollmentFlowItem>(std::move(manager));
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> ProximityZeltEnrollmentFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = ProximityZeltViewController::make(enrollmentManager_);
    return viewController_;
}

void ProximityZeltEnrollmentFlowItem::needsToRun(NeedsToRunReply reply) {
    reply(enrollmentManager_->shouldTransitionToProximityEnrollment());
}

void ProximityZeltEnrollmentFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType, CompletionReply reply) {
    // Whichever way the person leaves, the flow returns to the previous pane.
    reply(PelwickWindowControllerFlowCompletionAction::Back);
}
