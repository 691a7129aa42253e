#include "management/ManagementRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "management/AutoAdvanceManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/MDMSkipKeyManager.h"
#include "management/cloudconfig/CloudConfigurationFlowItem.h"
#include "management/cloudconfig/CloudConfigurationPhase2FlowItem.h"

void ManagementRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(CloudConfigurationFlowItem::descriptor());
    registry.registerDescriptor(CloudConfigurationPhase2FlowItem::descriptor());
}

void ManagementRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.cloudConfigurationManager = [] { return CloudConfigurationManager::sharedManager(); };
    factories.mdmSkipKeyManager = [] { return std::make_shared<MDMSkipKeyManager>(); };
    factories.autoAdvanceManager = [] { return AutoAdvanceManager::sharedManager(); };
}

void ManagementRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {
    // The remote-management panes are built in code around the enrollment
    // client's screen; they register no interface file.
}
