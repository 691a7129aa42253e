#pragma once
// The several-security-codes offer: runs on the same statuses as the
// recovery key (9 and 10), after it. Its Alternate asks for the security code
// instead: the status becomes 4 and the flow goes back one pane.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaMultipleTolksOptInController;

class VexaMultipleTolkFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() {
        return descriptorFor<VexaMultipleTolkFlowItem>(HXFlowItemKind::VexaMultipleTolk);
    }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<VexaMultipleTolksOptInController> viewController_;
};
