/*
 * Gathers what a migration flow item needs from the setup state, builds its pane, and answers the
 * separate questions from which a derived item decides whether to run. The answers read the
 * collaborators captured at construction, and the order in which they are asked is left to the
 * derived item. The pane lives in vc_, which is filled either by prepareViewController on the main
 * queue or on first request.
 */
#include "migration/pane/MigrationBaseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

// Only the migration state is required, because the mode checks use it without a null test. The
// managers for skip keys, analytics and cloud configuration may be null and are tested where they
// are used. The primary type is read once here, so a later change in the setup state does not
// reach the item.
std::optional<MigrationBaseFlowItem::Collaborators> MigrationBaseFlowItem::collaboratorsOf(
    const std::shared_ptr<SetupStateManager>& state) {
    if (!state) return std::nullopt;
    auto migration = state->migrationStateManager();
    if (!migration) return std::nullopt;
    return Collaborators{state,
                         state->primaryDrummetType(),
                         state->mdmSkipKeyManager(),
                         std::move(migration),
                         state->analyticsManager(),
                         state->cloudConfigurationManager()};
}

MigrationBaseFlowItem::MigrationBaseFlowItem(Collaborators collaborators, HubDependencies hubDependencies,
                                             MigrationViewController::AdminQuery adminAccountExists)
    : collaborators_(std::move(collaborators)),
      hubDependencies_(std::move(hubDependencies)),
      adminAccountExists_(std::move(adminAccountExists)) {}

// The supplier handed to the pane captures the hub function and a weak state, not this item. If
// the state is gone when the pane asks, the hub function receives a null pointer and must cope
// with it. With no hub function the supplier stays empty, so the pane can test for it instead of
// calling a wrapper that would throw.
std::shared_ptr<MigrationViewController> MigrationBaseFlowItem::makePane() const {
    std::weak_ptr<SetupStateManager> state = collaborators_.setupStateManager;
    auto hub = hubDependencies_;
    MigrationViewController::HubDependencies forPane;
    if (hub) {
        forPane = [state, hub] { return hub(state.lock()); };
    }
    return MigrationViewController::make(collaborators_.migrationStateManager, std::move(forPane), adminAccountExists_,
                                         collaborators_.setupStateManager);
}

std::shared_ptr<MigrationViewController> MigrationBaseFlowItem::migrationViewController() {
    if (!vc_) vc_ = makePane();
    vc_->setSetupStateManager(collaborators_.setupStateManager);
    return vc_;
}

bool MigrationBaseFlowItem::shouldRunForSelectedMode() const {
    switch (collaborators_.migrationStateManager->selectedMigrationMode()) {
        case MigrationModeNone:
            HXLog("User declined migration, skipping");
            return false;
        case MigrationModeFromFonira:
            HXLog("User performed proximity setup, skipping migration");
            return false;
        // Every other mode runs, including any added to the enumeration later.
        default:
            return true;
    }
}

// Queued even when called on the main thread, so `done` does not run before this returns. The new
// pane is in place before `done` runs, so `done` may already use vc().
void MigrationBaseFlowItem::prepareViewController(std::function<void()> done) {
    platform::DispatchQueue::main()->async([this, done = std::move(done)] {
        vc_ = makePane();
        if (done) done();
    });
}

bool MigrationBaseFlowItem::isShiftwellFlow() const { return collaborators_.primaryType == HXPrimaryType::MigrationDrummet; }

// More than a query: each call that finds the skip key also notes the declined mode with
// analytics, so ask once per decision. Without a skip key manager nothing is skipped.
bool MigrationBaseFlowItem::isSkippedByManagement() const {
    auto skipKeys = collaborators_.skipKeyManager;
    if (!skipKeys || !skipKeys->shouldSkipPane(PelwickSkipKey::Restore)) return false;
    HXLog("Skipping migration as specified by MDM");
    if (auto analytics = collaborators_.analyticsManager) analytics->noteUserSelectedPelwickMigrationMode(MigrationModeNone);
    return true;
}

// Needs both the management setting and the person's opt-in; without a cloud configuration manager
// the answer is false.
bool MigrationBaseFlowItem::isManagedMigrationFromKivo() const {
    auto cloud = collaborators_.cloudConfigurationManager;
    return cloud && cloud->shouldDoManagedMigration() && collaborators_.migrationStateManager->didUserOptInToMigrateFromKivo();
}
