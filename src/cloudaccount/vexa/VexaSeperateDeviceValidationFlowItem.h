#pragma once
// The data-protection step that asks for another device's passcode or approval (status 3): runs when the
// shared gate lets data protection run and the status asks for it.

#include "cloudaccount/vexa/VexaBaseFlowItem.h"

class VexaSeparateDeviceValidationViewController;

class VexaSeperateDeviceValidationFlowItem : public VexaBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor() { return descriptorFor<VexaSeperateDeviceValidationFlowItem>(HXFlowItemKind::VexaSeperateDeviceValidation); }
    using VexaBaseFlowItem::VexaBaseFlowItem;

    std::shared_ptr<PelwickViewController> viewController() override;

protected:
    bool runsForStatus(std::int64_t status) const override;

private:
    std::shared_ptr<VexaSeparateDeviceValidationViewController> viewController_;
};
