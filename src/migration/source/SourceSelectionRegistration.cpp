#include "migration/source/SourceSelectionRegistration.h"

#include "migration/source/MigrationFrameworkScanner.h"
#include "migration/source/SourceSelectionController.h"
#include "migration/pane/UpdateController.h"

void SourceSelectionRegistration::registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner) {
    if (!scanner) scanner = [] { return std::static_pointer_cast<SourceScanner>(MigrationFrameworkScanner::shared()); };
    panes.registerFactory(MigrationPaneChooseSystem, [scanner](const MigrationPaneCreation& creation) {
        auto checks = SourceSelectionChecks::shared();
        checks.updateTypeFor = UpdateController::updateTypeCheck(creation.parent);
        return SourceSelectionController::make(creation.parent, scanner(), std::move(checks));
    });
}
