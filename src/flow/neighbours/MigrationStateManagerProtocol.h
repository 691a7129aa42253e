#pragma once
// The migration session state (migration-entry subsystem), made before any
// user exists with the run's two setup types.

#include <cstdint>

class MigrationStateManagerProtocol {
public:
    virtual ~MigrationStateManagerProtocol() = default;
    // The migration mode chosen before a resume.
    virtual void setSelectedMigrationMode(std::uint64_t mode) = 0;
    // Fetches in advance the migration service's progress state, so that the
    // migration panes can show it at once. Called on a high-priority global
    // queue at launch; nobody waits for it.
    virtual void prefetchPrimaryProgressClientValues() = 0;
    // The person chose to move a previous computer's data with a managed migration.
    virtual bool didUserOptInToMigrateFromKivo() const = 0;
};
