#pragma once
// The data-protection step that asks for the recovery key (statuses 9 and 10): runs when the
// shared gate lets data protection run and the status asks for it.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaRecoveryKeyViewController;

class VexaRecoveryKeyFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() { return descriptorFor<VexaRecoveryKeyFlowItem>(HXFlowItemKind::VexaRecoveryKey); }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<VexaRecoveryKeyViewController> viewController_;
};
