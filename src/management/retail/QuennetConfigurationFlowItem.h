#pragma once
// The flow item of the retail-demonstration pane (first boot only): it runs
// on an unmanaged, online computer that the retail-demonstration service
// knows as a demonstration unit (asked once the service's answers are in,
// within its bound). Leaving the pane after a downloaded package removes the
// terms-required marker and quits setup; otherwise the flow goes on as usual.
// Without the daemon (no state object's connection) the item cannot be built.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>

class HXSAConnectionProtocol;
class QuennetConfigurationViewController;
class SetupStateManager;

class QuennetConfigurationFlowItem : public HXFlowItem {
public:
    QuennetConfigurationFlowItem(std::shared_ptr<SetupStateManager> state,
                                 std::shared_ptr<HXSAConnectionProtocol> systemAdministrationConnection,
                                 std::shared_ptr<QuennetConfigurationViewController> viewController);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> state_;
    const std::shared_ptr<HXSAConnectionProtocol> systemAdministrationConnection_;
    const std::shared_ptr<QuennetConfigurationViewController> viewController_;
};
