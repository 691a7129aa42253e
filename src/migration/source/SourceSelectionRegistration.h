#pragma once
// The source-selection pane's factory (the hub's pane 2), over the process's
// shared scanner and Wi-Fi controller unless told others, and the interface
// files of its picker and sheets.

#include "migration/source/SourceScanner.h"

#include <functional>
#include <memory>

class MigrationPaneRegistry;
class MigrationWiFiController;

namespace platform::ui {
class InterfaceRegistry;
}

class SourceSelectionRegistration {
public:
    using ScannerProvider = std::function<std::shared_ptr<SourceScanner>()>;
    using WiFiProvider = std::function<std::shared_ptr<MigrationWiFiController>()>;
    static void registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner = {},
                                       WiFiProvider wifi = {});
    // The interface files of the picker and its two sheets.
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
};
