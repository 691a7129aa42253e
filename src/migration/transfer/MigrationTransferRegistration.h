#pragma once
// What the migration customisation, transfer and results subsystem brings to
// the composition root: its flow items, managers, views and the migration
// panes it implements (customise, summary, done, update).

class HXFlowItemRegistry;
class MigrationPaneRegistry;
struct SetupStateManagerFactories;

namespace platform::ui {
class InterfaceRegistry;
}

class MigrationTransferRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
    static void registerInterfaces(platform::ui::InterfaceRegistry& registry);
    static void registerMigrationPanes(MigrationPaneRegistry& panes);
};
