#include "management/ManagementRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "management/AutoAdvanceManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/MDMSkipKeyManager.h"
#include "management/sso/PlatformSSODeviceRegistrationFlowItem.h"
#include "management/sso/PlatformSSONewUserFlowItem.h"
#include "management/sso/PlatformSSOUserRegistrationFlowItem.h"

void ManagementRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // Single sign-on.
    registry.registerDescriptor(PlatformSSOPreMDMDeviceRegistrationFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSODeviceRegistrationFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSONewUserFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSOUserRegistrationFlowItem::descriptor());
}

void ManagementRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.cloudConfigurationManager = [] { return CloudConfigurationManager::sharedManager(); };
    factories.mdmSkipKeyManager = [] { return std::make_shared<MDMSkipKeyManager>(); };
    factories.autoAdvanceManager = [] { return AutoAdvanceManager::sharedManager(); };
}

void ManagementRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
