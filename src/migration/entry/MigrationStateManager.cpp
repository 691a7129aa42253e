/*
 * Works out at construction, from the run's two setup types and one marker file, what started the
 * migration and in which mode, and keeps the results constant for the run. Whether to show the
 * terms is decided anew on each call. The managed settings are swapped and handed out under the
 * object's own mutex. The prefetched progress state sits in a separate shared cache with its own
 * lock, because its answer comes through a callback.
 */
#include "migration/entry/MigrationStateManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "migration/entry/ManagedMigrationConfig.h"

#include <fmt/format.h>

// The warranty marker is looked up once here, so one that appears later does not change the
// originating application.
MigrationStateManager::MigrationStateManager(HXPrimaryType primary, HXSecondaryType secondary,
                                             std::shared_ptr<CreateQNUserProtocol> qnUserCreation,
                                             std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager,
                                             ProgressFetch progressFetch)
    : originatingApplication_(originatingApplicationFor(primary, HXShowHardwareWarrantyCookieExists())),
      startupMode_(startUpModeFor(primary, secondary)),
      releasePowerAssertionOnExit_(secondary != HXSecondaryType::ResumeDrummet),
      qnUserCreation_(std::move(qnUserCreation)),
      skipKeyManager_(std::move(skipKeyManager)),
      progressFetch_(std::move(progressFetch)),
      managedConfig_(std::make_shared<ManagedMigrationConfig>(false)) {
    HXLog(fmt::format("MigrationStateManager: originatingApplication: {}, migrationStartupMode: {}",
                      originatingApplication_, startupMode_));
}

std::uint64_t MigrationStateManager::originatingApplicationFor(HXPrimaryType primary, bool warrantyMarkerExists) {
    switch (primary) {
        case HXPrimaryType::MigrationDrummet:
            return OriginatingApplicationShiftwell;
        case HXPrimaryType::Pelwick:
            return warrantyMarkerExists ? OriginatingApplicationPelwickWarranty : OriginatingApplicationPelwick;
        default:
            return OriginatingApplicationNone;
    }
}

std::uint64_t MigrationStateManager::startUpModeFor(HXPrimaryType primary, HXSecondaryType secondary) {
    // The resume types win over the primary type: MigrationDrummet with ResumeAfterUpdate gives
    // StartUpModeResumeAfterUpdate, not StartUpModeShiftwell. UserlandMigration counts only with
    // MigrationDrummet; with Pelwick it ends as StartUpModeFresh.
    if (secondary == HXSecondaryType::ResumeDrummet) return StartUpModeResumeAfterMigration;
    if (secondary == HXSecondaryType::ResumeAfterUpdate) return StartUpModeResumeAfterUpdate;
    if (primary == HXPrimaryType::MigrationDrummet && secondary == HXSecondaryType::UserlandMigration)
        return StartUpModeShiftwell;
    return StartUpModeFresh;
}

bool MigrationStateManager::shouldShowTerms() const {
    // The skip key outranks the marker file; without a manager the marker alone decides.
    if (skipKeyManager_ && skipKeyManager_->shouldSkipPane(PelwickSkipKey::TOS)) {
        HXLog("Skipping TOS as required by MDM");
        return false;
    }
    return HXTOSRequiredCookieExists();
}

std::shared_ptr<ManagedMigrationConfigurationProtocol> MigrationStateManager::managedMigrationConfig() const {
    std::lock_guard lock(mutex_);
    return managedConfig_;
}

void MigrationStateManager::setManagedMigrationConfig(std::shared_ptr<ManagedMigrationConfigurationProtocol> config) {
    std::lock_guard lock(mutex_);
    managedConfig_ = std::move(config);
}

void MigrationStateManager::prefetchPrimaryProgressClientValues() {
    if (!progressFetch_) return;
    // Captures the cache and not this, so a late answer still has somewhere valid to write.
    progressFetch_([cache = progress_](platform::Value state) {
        std::lock_guard lock(cache->mutex);
        cache->state = std::move(state);
    });
}

platform::Value MigrationStateManager::prefetchedProgressState() const {
    std::lock_guard lock(progress_->mutex);
    return progress_->state;
}
