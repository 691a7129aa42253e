#pragma once
// The data-protection step that asks for this computer's login password (status 2): runs when the
// shared gate lets data protection run and the status asks for it.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaLocalSecretViewController;

class VexaLocalSecretFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() { return descriptorFor<VexaLocalSecretFlowItem>(HXFlowItemKind::VexaLocalSecret); }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<VexaLocalSecretViewController> viewController_;
};
