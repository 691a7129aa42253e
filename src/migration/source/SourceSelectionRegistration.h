#pragma once
// The source-selection pane's factory (the hub's pane 2), over the process's
// shared scanner and Wi-Fi controller unless told others.

#include "migration/source/SourceScanner.h"

#include <functional>
#include <memory>

class MigrationPaneRegistry;
class MigrationWiFiController;

class SourceSelectionRegistration {
public:
    using ScannerProvider = std::function<std::shared_ptr<SourceScanner>()>;
    using WiFiProvider = std::function<std::shared_ptr<MigrationWiFiController>()>;
    static void registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner = {},
                                       WiFiProvider wifi = {});
};
