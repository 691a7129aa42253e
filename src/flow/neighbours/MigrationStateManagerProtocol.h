#pragma once
// The migration state of the run (migration-entry subsystem), made before any
// user exists from the run's two setup types and the run's skip-key manager.
// Read and written from the flow items' tasks and the panes, one pane at a
// time; it takes no lock of its own for the mode.

#include "flow/neighbours/MigrationTypes.h"

#include <cstdint>
#include <memory>

class CreateQNUserProtocol;
class ManagedMigrationConfigurationProtocol;

class MigrationStateManagerProtocol {
public:
    virtual ~MigrationStateManagerProtocol() = default;
    // How the migration part of the run started (StartUpMode); fixed.
    virtual std::uint64_t migrationStartupMode() const = 0;
    // The application that originated the migration (OriginatingApplication); fixed.
    virtual std::uint64_t originatingApplication() const = 0;
    // Whether the migration panes must show the licence terms: not when
    // management skips "TOS", else whether the terms marker exists.
    virtual bool shouldShowTerms() const = 0;
    // Whether the migration's power assertions go when its pane goes.
    virtual bool shouldReleasePowerAssertionOnExit() const = 0;
    // The transfer the person chose (MigrationMode): 0 unset, 1 no migration,
    // 2 to another Kivo, 3 from a Kivo, 4 from a Windows PC, 5 from a nearby
    // Fonira device, 6 / 7 no migration after first choosing a Kivo / a
    // Windows PC.
    virtual std::uint64_t selectedMigrationMode() const = 0;
    virtual void setSelectedMigrationMode(std::uint64_t mode) = 0;
    // The maker of the installer's administrator account; none until built.
    virtual std::shared_ptr<CreateQNUserProtocol> qnUserCreation() const = 0;
    // The person chose to move a previous computer's data (mode 3).
    virtual bool didUserOptInToMigrateFromKivo() const = 0;
    virtual std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const = 0;
    virtual void setManagedMigrationConfig(std::shared_ptr<ManagedMigrationConfigurationProtocol> config) = 0;
    // Fetches in advance the migration service's progress state, so that the
    // migration panes can show it at once. Called on a high-priority global
    // queue at launch; nobody waits for it.
    virtual void prefetchPrimaryProgressClientValues() = 0;
};
