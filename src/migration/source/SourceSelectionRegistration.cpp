#include "migration/source/SourceSelectionRegistration.h"

#include "migration/source/MigrationFrameworkScanner.h"
#include "migration/source/MigrationWiFiController.h"
#include "migration/source/SourceSelectionController.h"
#include "migration/pane/UpdateController.h"

void SourceSelectionRegistration::registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner,
                                                         WiFiProvider wifi) {
    if (!scanner) scanner = [] { return std::static_pointer_cast<SourceScanner>(MigrationFrameworkScanner::shared()); };
    if (!wifi) wifi = [] { return MigrationWiFiController::shared(); };
    panes.registerFactory(MigrationPaneChooseSystem, [scanner, wifi](const MigrationPaneCreation& creation) {
        auto checks = SourceSelectionChecks::shared();
        checks.updateTypeFor = UpdateController::updateTypeCheck(creation.parent);
        auto page = SourceSelectionController::make(creation.parent, scanner(), std::move(checks));
        page->picker().bindWirelessNetwork(wifi());
        return page;
    });
}
