#pragma once
// The first kind of a per-user run after an upgrade: the first-login
// optimisation pane. It always runs, cannot be gone back to, and leaves
// forward however it is left. The pane is made once and kept.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>

class FirstLoginOptimizationViewController;
class SetupStateManager;

class FirstLoginOptimizationFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit FirstLoginOptimizationFlowItem(std::shared_ptr<SetupStateManager> setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<FirstLoginOptimizationViewController> viewController_;
};
