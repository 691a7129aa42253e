#pragma once
// The flow item of the nearby-device enrollment pane (right after the
// country pane, first-boot run only): it runs while the platform's manager
// wants to move into enrollment (asked once the manager knows, within its
// bound), and leaving its pane in any direction
// returns the flow to the previous pane. Without a manager (the per-user
// run) the item cannot be built and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class ProximityZeltEnrollmentManagerProtocol;
class ProximityZeltViewController;

class ProximityZeltEnrollmentFlowItem : public HXFlowItem {
public:
    explicit ProximityZeltEnrollmentFlowItem(std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return true; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<ProximityZeltEnrollmentManagerProtocol> enrollmentManager_;
    std::mutex mutex_;
    std::shared_ptr<ProximityZeltViewController> viewController_;
};
