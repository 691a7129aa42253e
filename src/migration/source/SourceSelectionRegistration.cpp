#include "migration/source/SourceSelectionRegistration.h"

#include "migration/source/MigrationFrameworkScanner.h"
#include "migration/source/SourceSelectionController.h"

void SourceSelectionRegistration::registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner) {
    if (!scanner) scanner = [] { return std::static_pointer_cast<SourceScanner>(MigrationFrameworkScanner::shared()); };
    panes.registerFactory(MigrationPaneChooseSystem, [scanner](const MigrationPaneCreation& creation) {
        return SourceSelectionController::make(creation.parent, scanner());
    });
}
