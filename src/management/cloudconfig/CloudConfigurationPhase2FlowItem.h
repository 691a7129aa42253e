#pragma once
// The remote-management pane of phase 2 (kind CloudConfigurationPhase2),
// after the single-sign-on device registration that must come before
// management enrolment.

#include "management/cloudconfig/CloudConfigurationFlowItemBase.h"

class CloudConfigurationPhase2FlowItem : public CloudConfigurationFlowItemBase {
public:
    explicit CloudConfigurationPhase2FlowItem(Neighbours neighbours)
        : CloudConfigurationFlowItemBase(CloudConfigurationWelcomePhase::Phase2, std::move(neighbours)) {}
    static HXFlowItemDescriptor descriptor(ClientSource client = &sharedEnrollmentClient) {
        return descriptorFor(HXFlowItemKind::CloudConfigurationPhase2, CloudConfigurationWelcomePhase::Phase2,
                             std::move(client));
    }
};
