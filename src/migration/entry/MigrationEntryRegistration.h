#pragma once
// What the migration-entry subsystem brings to the composition root: the run's
// migration state (and, as it is built, the migration entry and the hub).

class HXFlowItemRegistry;
struct SetupStateManagerFactories;

class MigrationEntryRegistration {
public:
    static void registerFlowItems(HXFlowItemRegistry& registry);
    static void addManagers(SetupStateManagerFactories& factories);
};
