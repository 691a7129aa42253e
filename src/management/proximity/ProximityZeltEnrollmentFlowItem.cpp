#include "management/proximity/ProximityZeltEnrollmentFlowItem.h"

#include "flow/neighbours/ProximityZeltEnrollmentManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/proximity/ProximityZeltViewController.h"
#include "platform/dispatch/DispatchQueue.h"

#include <atomic>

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
    // The manager learns what its nearby device wants after start; the
    // answer waits for that, within the manager's bound, without holding a
    // thread.
    std::weak_ptr<ProximityZeltEnrollmentManagerProtocol> weak = enrollmentManager_;
    auto asking = std::make_shared<std::atomic<bool>>(true);
    enrollmentManager_->whenTransitionIsKnown([weak, asking, reply = std::move(reply)] {
        auto answer = [weak, reply] {
            auto manager = weak.lock();
            reply(manager && manager->shouldTransitionToProximityEnrollment());
        };
        // Known already: answered at once. Known later, on the manager's
        // thread: the flow goes on from a queue of its own.
        if (asking->load()) return answer();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(answer);
    });
    asking->store(false);
}

void ProximityZeltEnrollmentFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType, CompletionReply reply) {
    // Whichever way the person leaves, the flow returns to the previous pane.
    reply(PelwickWindowControllerFlowCompletionAction::Back);
}
