#pragma once
// The migration session state (migration-entry subsystem), made before any
// user exists with the run's two setup types.

#include <cstdint>

class MigrationStateManagerProtocol {
public:
    virtual ~MigrationStateManagerProtocol() = default;
    // The transfer the person chose (MigrationMode): 0 unset, 1 no migration,
    // 2 to another Kivo, 3 from a Kivo, 4 from a Windows PC, 5 from a nearby
    // Fonira device, 6 / 7 no migration after first choosing a Kivo / a
    // Windows PC.
    virtual std::uint64_t selectedMigrationMode() const = 0;
    // The migration mode chosen before a resume.
    virtual void setSelectedMigrationMode(std::uint64_t mode) = 0;
    // Fetches in advance the migration service's progress state, so that the
    // migration panes can show it at once. Called on a high-priority global
    // queue at launch; nobody waits for it.
    virtual void prefetchPrimaryProgressClientValues() = 0;
    // The person chose to move a previous computer's data with a managed migration.
    virtual bool didUserOptInToMigrateFromKivo() const = 0;
};
