#pragma once
// What the migration-entry subsystem brings to the composition root: the run's
// migration state, the migration entry, and (as they are built) the hub with
// the migration panes it implements. The hub gets the one registry of
// migration panes that both migration subsystems fill.

#include <memory>

class HXFlowItemRegistry;
class MigrationPaneRegistry;
struct SetupStateManagerFactories;

namespace platform::ui {
class InterfaceRegistry;
}

class MigrationEntryRegistration {
public:
    // `panes`: the filled registry of migration panes, for the hub's flow item.
    static void registerFlowItems(HXFlowItemRegistry& registry, std::shared_ptr<const MigrationPaneRegistry> panes);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
    static void registerMigrationPanes(MigrationPaneRegistry& panes);
};
