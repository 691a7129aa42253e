#include "migration/transfer/MigrationTransferRegistration.h"

// None of the subsystem's flow items, managers, views or panes is built yet:
// each is added here as it is.

void MigrationTransferRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void MigrationTransferRegistration::addManagers(SetupStateManagerFactories&) {}

void MigrationTransferRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}

void MigrationTransferRegistration::registerMigrationPanes(MigrationPaneRegistry&) {}
