#pragma once
// The migration state of the run: how the migration part started (fixed from
// the run's setup types), which application originated it, the mode the
// person chose, the managed-migration settings, the installer account's
// maker and the run's skip-key manager.
//
// Made once per run by the setup state object, before any user exists. The
// mode is written by the migration flow items and read by the account
// manager and the migration panes, one pane at a time. The launch prefetch
// asks the migration framework for its progress state and keeps it, without
// anyone waiting for it.

#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class MDMSkipKeyManagerProtocol;

class MigrationStateManager final : public MigrationStateManagerProtocol {
public:
    // Asks the migration framework for its progress state; `done` runs once.
    using ProgressFetch = std::function<void(std::function<void(platform::Value state)> done)>;

    MigrationStateManager(HXPrimaryType primary, HXSecondaryType secondary,
                          std::shared_ptr<CreateQNUserProtocol> qnUserCreation,
                          std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager, ProgressFetch progressFetch = {});

    // The derivations of the fixed fields.
    static std::uint64_t originatingApplicationFor(HXPrimaryType primary, bool warrantyMarkerExists);
    static std::uint64_t startUpModeFor(HXPrimaryType primary, HXSecondaryType secondary);

    std::uint64_t migrationStartupMode() const override { return startupMode_; }
    std::uint64_t originatingApplication() const override { return originatingApplication_; }
    bool shouldShowTerms() const override;
    bool shouldReleasePowerAssertionOnExit() const override { return releasePowerAssertionOnExit_; }
    std::uint64_t selectedMigrationMode() const override { return selectedMode_; }
    void setSelectedMigrationMode(std::uint64_t mode) override { selectedMode_ = mode; }
    std::shared_ptr<CreateQNUserProtocol> qnUserCreation() const override { return qnUserCreation_; }
    bool didUserOptInToMigrateFromKivo() const override { return selectedMode_ == MigrationModeFromKivo; }
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const override;
    void setManagedMigrationConfig(std::shared_ptr<ManagedMigrationConfigurationProtocol> config) override;
    void prefetchPrimaryProgressClientValues() override;

    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager() const { return skipKeyManager_; }
    // The progress state the prefetch brought; null before it came.
    platform::Value prefetchedProgressState() const;

private:
    const std::uint64_t originatingApplication_;
    const std::uint64_t startupMode_;
    const bool releasePowerAssertionOnExit_;
    std::atomic<std::uint64_t> selectedMode_{MigrationModeNotChosen};
    std::shared_ptr<CreateQNUserProtocol> qnUserCreation_;
    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager_;
    ProgressFetch progressFetch_;
    mutable std::mutex mutex_;
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedConfig_;
    // Shared with the prefetch's answer, which may come after this object is gone.
    struct ProgressCache {
        std::mutex mutex;
        platform::Value state;
    };
    std::shared_ptr<ProgressCache> progress_ = std::make_shared<ProgressCache>();
};
