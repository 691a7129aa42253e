#include "migration/transfer/MigrationTransferRegistration.h"

#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/CustomizeDataController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "platform/ui/InterfaceRegistry.h"

// None of the subsystem's flow items, managers or panes is built yet: each
// is added here as it is.

void MigrationTransferRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void MigrationTransferRegistration::addManagers(SetupStateManagerFactories&) {}

void MigrationTransferRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    // The customization's sheets.
    registry.registerWindow(MigrationCustomizePasswordCollectWindowController::kInterfaceName,
                            &MigrationCustomizePasswordCollectWindowController::buildWindow);
    registry.registerWindow(ConflictResolutionViewController::kInterfaceName,
                            &ConflictResolutionViewController::buildWindow);
    registry.registerWindow(FDEManagementViewController::kInterfaceName, &FDEManagementViewController::buildWindow);
    registry.registerWindow(MigrationCustomizeEditViewController::kInterfaceName,
                            &MigrationCustomizeEditViewController::buildWindow);
}

void MigrationTransferRegistration::registerMigrationPanes(MigrationPaneRegistry& panes) {
    panes.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory());
}
