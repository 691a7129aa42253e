#include "management/ManagementRegistration.h"

#include "flow/state/SetupStateManagerFactories.h"
#include "management/AutoAdvanceManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/MDMSkipKeyManager.h"

void ManagementRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void ManagementRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.cloudConfigurationManager = [] { return CloudConfigurationManager::sharedManager(); };
    factories.mdmSkipKeyManager = [] { return std::make_shared<MDMSkipKeyManager>(); };
    factories.autoAdvanceManager = [] { return AutoAdvanceManager::sharedManager(); };
}

void ManagementRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
