#pragma once
// The source-selection pane's factory (the hub's pane 2), over the process's
// shared scanner unless told another.

#include "migration/source/SourceScanner.h"

#include <functional>
#include <memory>

class MigrationPaneRegistry;

class SourceSelectionRegistration {
public:
    using ScannerProvider = std::function<std::shared_ptr<SourceScanner>()>;
    static void registerMigrationPanes(MigrationPaneRegistry& panes, ScannerProvider scanner = {});
};
