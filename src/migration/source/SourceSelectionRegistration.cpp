/*
 * Makes the source pane available to the migration hub and ties the interface names of the picker
 * and its sheets to the functions that build them. Nothing is built at registration: the hub's
 * factory assembles a pane, its scanner, checks and Wi-Fi controller on each call.
 */
#include "migration/source/SourceSelectionRegistration.h"

#include "migration/source/AuthenticatedMountWindowController.h"
#include "migration/source/ConnectOtherServerSheet.h"
#include "migration/source/MigrationFrameworkScanner.h"
#include "migration/source/MigrationWiFiController.h"
#include "migration/source/SourceSelectionController.h"
#include "migration/pane/UpdateController.h"
#include "platform/ui/InterfaceRegistry.h"

void SourceSelectionRegistration::registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner,
                                                         WiFiProvider wifi) {
    // The defaults are functions, so the shared scanner and Wi-Fi controller are first asked for
    // when a pane is created, not here.
    if (!scanner) scanner = [] { return std::static_pointer_cast<SourceScanner>(MigrationFrameworkScanner::shared()); };
    if (!wifi) wifi = [] { return MigrationWiFiController::shared(); };
    panes.registerFactory(MigrationPaneChooseSystem, [scanner, wifi](const MigrationPaneCreation& creation) {
        // A local copy, so the update check tied to this creation's parent stays out of the shared
        // checks.
        auto checks = SourceSelectionChecks::shared();
        checks.updateTypeFor = UpdateController::updateTypeCheck(creation.parent);
        auto page = SourceSelectionController::make(creation.parent, scanner(), std::move(checks));
        page->picker().bindWirelessNetwork(wifi());
        return page;
    });
}

void SourceSelectionRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    registry.registerView(SelectSourceViewController::kInterfaceName, &SelectSourceViewController::buildView);
    registry.registerWindow(ConnectOtherServerSheet::kInterfaceName, &ConnectOtherServerSheet::buildWindow);
    registry.registerWindow(AuthenticatedMountWindowController::kInterfaceName,
                            &AuthenticatedMountWindowController::buildWindow);
}
