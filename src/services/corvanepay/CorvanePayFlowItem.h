#pragma once
// The payment-cards step of the per-user run: it runs when the payment rule
// offers it; nothing is recorded when the pane is left (the pane records
// that it was seen).

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CorvanePayEnrollmentViewController;
class SetupStateManager;

class CorvanePayFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit CorvanePayFlowItem(std::shared_ptr<SetupStateManager> setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::mutex mutex_;
    std::shared_ptr<CorvanePayEnrollmentViewController> viewController_;
};
