#include "migration/transfer/MigrationTransferRegistration.h"

#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/CustomizeDataController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "migration/incompatible/IncompatibleSoftwareFlowItem.h"
#include "migration/incompatible/IncompatibleSoftwareManager.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "migration/progress/DoneController.h"
#include "migration/progress/ProgressConnectionsSheetViewController.h"
#include "migration/progress/SummaryViewController.h"
#include "migration/pane/CapturingTracepack.h"
#include "migration/pane/UpdateController.h"
#include "platform/ui/InterfaceRegistry.h"

// The subsystem's flow items, managers and panes are added here as they are built.

void MigrationTransferRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(IncompatibleSoftwareFlowItem::descriptor());
}

void MigrationTransferRegistration::addManagers(SetupStateManagerFactories& factories) {
    // The daemon's client as the composition root makes it (its shared connection).
    factories.incompatibleSoftwareManager = [daemon = factories.systemAdministration] {
        return std::make_shared<IncompatibleSoftwareManager>(daemon ? daemon() : nullptr);
    };
}

void MigrationTransferRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    // The customization's sheets.
    registry.registerWindow(MigrationCustomizePasswordCollectWindowController::kInterfaceName,
                            &MigrationCustomizePasswordCollectWindowController::buildWindow);
    registry.registerWindow(ConflictResolutionViewController::kInterfaceName,
                            &ConflictResolutionViewController::buildWindow);
    registry.registerWindow(FDEManagementViewController::kInterfaceName, &FDEManagementViewController::buildWindow);
    registry.registerWindow(MigrationCustomizeEditViewController::kInterfaceName,
                            &MigrationCustomizeEditViewController::buildWindow);
    // The transfer's Connection Details sheet.
    registry.registerWindow(ProgressConnectionsSheetViewController::kInterfaceName,
                            &ProgressConnectionsSheetViewController::buildWindow);
    // The diagnostic capture's sheet of a cancelled migration.
    registry.registerWindow(CapturingTracepack::kInterfaceName, &CapturingTracepack::buildWindow);
}

void MigrationTransferRegistration::registerMigrationPanes(MigrationPaneRegistry& registry) {
    // The outcome: the summary of what was reported, then the done pane.
    registry.registerFactory(MigrationPaneError,
                             [](const MigrationPaneCreation& creation) { return SummaryViewController::make(creation); });
    registry.registerFactory(MigrationPaneDone,
                             [](const MigrationPaneCreation& creation) { return DoneController::make(creation); });
    // The customisation of what moves.
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory());
    // The inline update of this computer before a migration from a newer system.
    registry.registerFactory(MigrationPaneUpdateSystem,
                             [](const MigrationPaneCreation& creation) { return UpdateController::make(creation); });
}
