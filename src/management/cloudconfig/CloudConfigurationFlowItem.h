#pragma once
// The remote-management pane of phase 1 (kind CloudConfiguration), after the
// network and software-update steps.

#include "management/cloudconfig/CloudConfigurationFlowItemBase.h"

class CloudConfigurationFlowItem : public CloudConfigurationFlowItemBase {
public:
    explicit CloudConfigurationFlowItem(Neighbours neighbours)
        : CloudConfigurationFlowItemBase(CloudConfigurationWelcomePhase::Phase1, std::move(neighbours)) {}
    static HXFlowItemDescriptor descriptor(ClientSource client = &sharedEnrollmentClient) {
        return descriptorFor(HXFlowItemKind::CloudConfiguration, CloudConfigurationWelcomePhase::Phase1,
                             std::move(client));
    }
};
