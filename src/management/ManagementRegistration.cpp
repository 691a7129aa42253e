/*
 * Connects the management classes to the rest of the program through three separate tables: flow
 * item descriptors, manager factories and interface builders. Apart from the analytics
 * transformer, which is registered at once, the calls here store descriptors, lambdas and function
 * pointers, so that managers and panes are made when something asks for them. A new pane, manager
 * or interface of this subsystem has to be added to the matching method to be reachable through
 * these tables.
 */
#include "management/ManagementRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "management/AutoAdvanceManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/MDMSkipKeyManager.h"
#include "management/beta/AnalyticsConstantsTransformer.h"
#include "management/beta/BetaEnrollmentController.h"
#include "management/cloudconfig/CloudConfigurationFlowItem.h"
#include "management/cloudconfig/CloudConfigurationPhase2FlowItem.h"
#include "management/proximity/ProximityZeltEnrollmentFlowItem.h"
#include "management/proximity/ProximityZeltEnrollmentManager.h"
#include "management/proximity/ProximityZeltViewController.h"
#include "management/retail/QuennetConfigurationFlowItem.h"
#include "management/retail/QuennetConfigurationRemoteViewController.h"
#include "management/sso/PlatformSSODeviceRegistrationFlowItem.h"
#include "management/sso/PlatformSSONewUserFlowItem.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/autoupdate/AutoUpdateFlowItem.h"
#include "management/softwareupdate/autoupdate/UpdateCompleteFlowItem.h"
#include "management/softwareupdate/deferred/DeferredMandatoryUpdateFlowItems.h"
#include "management/softwareupdate/panes/MDMUpdateFlowItem.h"
#include "management/softwareupdate/panes/MandatoryUpdateFlowItem.h"
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"
#include "management/sso/PlatformSSOUserRegistrationFlowItem.h"
#include "platform/ui/InterfaceRegistry.h"

void ManagementRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // The descriptor carries the item's kind, its supported run types and a function that makes
    // the item. Called without an argument, it uses the shared enrollment client, which is looked
    // up only when an item needs it.
    registry.registerDescriptor(CloudConfigurationFlowItem::descriptor());
    registry.registerDescriptor(CloudConfigurationPhase2FlowItem::descriptor());
    registry.registerDescriptor(ProximityZeltEnrollmentFlowItem::descriptor());
    // Single sign-on.
    registry.registerDescriptor(PlatformSSOPreMDMDeviceRegistrationFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSODeviceRegistrationFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSONewUserFlowItem::descriptor());
    registry.registerDescriptor(PlatformSSOUserRegistrationFlowItem::descriptor());
    registry.registerDescriptor(QuennetConfigurationFlowItem::descriptor());
    // System updates.
    registry.registerDescriptor(MandatoryUpdateFlowItem::descriptor());
    registry.registerDescriptor(MDMUpdateFlowItem::descriptor());
    registry.registerDescriptor(AutoUpdateEarlyFlowItem::descriptor());
    registry.registerDescriptor(AutoUpdateFlowItem::descriptor());
    registry.registerDescriptor(UpdateCompleteFlowItem::descriptor());
    registry.registerDescriptor(DeferredMandatoryUpdateRescanFlowItem::descriptor());
    registry.registerDescriptor(DeferredMandatoryUpdateInformationFlowItem::descriptor());
    registry.registerDescriptor(DeferredMandatoryUpdateForegroundDownloadFlowItem::descriptor());
    registry.registerDescriptor(DeferredMandatoryUpdateInstallFlowItem::descriptor());
}

// Fills the fields of the caller's factories object and leaves its other fields untouched. Calling
// it again assigns the same factories and replaces the registered transformer.
void ManagementRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Found by name by the migration analytics.
    AnalyticsConstantsTransformer::registerTransformer();
    factories.cloudConfigurationManager = [] { return CloudConfigurationManager::sharedManager(); };
    // Each call makes a separate instance, unlike the sharedManager factories around it. The
    // simulated skip list is therefore worked out once per instance, not once per process.
    factories.mdmSkipKeyManager = [] { return std::make_shared<MDMSkipKeyManager>(); };
    factories.autoAdvanceManager = [] { return AutoAdvanceManager::sharedManager(); };
    // The only factory here that receives the state object, because sharedManager needs it to give
    // out the update manager.
    factories.softwareUpdateManager = [](SetupStateManager& state) { return SoftwareUpdateManager::sharedManager(state); };
    // The daemon connection is supplied by whoever calls the factory and is moved on to the
    // manager, so this method needs no connection of its own.
    factories.proximityZeltEnrollmentManager = [](std::shared_ptr<HXSAConnectionProtocol> daemon) {
        return ProximityZeltEnrollmentManager::makeForMachine(std::move(daemon));
    };
}

void ManagementRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    // The remote-management panes are built in code around the enrollment
    // client's screen; the nearby-device enrollment pane has its own view.
    registry.registerView(ProximityZeltViewController::kInterfaceName, &ProximityZeltViewController::buildView);
    registry.registerView(QuennetConfigurationRemoteViewController::kInterfaceName,
                          &QuennetConfigurationRemoteViewController::buildView);
    // Registered as a window, where the others are views. The name must be the one
    // BetaEnrollmentController passes to its WindowController base, and buildWindow returns null
    // for an owner of another class.
    registry.registerWindow(BetaEnrollmentController::kInterfaceName, &BetaEnrollmentController::buildWindow);
    registry.registerView(SoftwareUpdateViewController::kInterfaceName, &SoftwareUpdateViewController::buildView);
}
