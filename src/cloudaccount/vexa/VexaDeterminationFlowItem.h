#pragma once
// The first data-protection step: its pane starts the enrollment. It always
// runs when the gate lets data protection run. When the pane is left on a
// status that ended the enrollment (0, 6, 7, 8 or 12) and cloud setup was not
// given up, the per-user run goes back one pane to sign in again; any other
// run moves on without the cloud. Otherwise Continue starts the priming tasks.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaDeterminationViewController;

class VexaDeterminationFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() {
        return descriptorFor<VexaDeterminationFlowItem>(HXFlowItemKind::VexaDetermination);
    }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

protected:
    bool runsForStatus(std::int64_t) const override { return true; }

private:
    std::shared_ptr<VexaDeterminationViewController> viewController_;
};
