#pragma once
// The data-protection step that asks for the cloud security code (status 4): runs when the
// shared gate lets data protection run and the status asks for it.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaEnrollmentTolkEntryViewController;

class VexaEnrollmentTolkFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() { return descriptorFor<VexaEnrollmentTolkFlowItem>(HXFlowItemKind::VexaEnrollmentTolk); }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<VexaEnrollmentTolkEntryViewController> viewController_;
};
