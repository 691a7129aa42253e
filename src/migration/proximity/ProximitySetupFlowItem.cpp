/*
 * Decides from the stored migration mode whether the proximity pane is shown, and writes that mode
 * again when the person leaves it. The descriptor builds the item from the setup state's managers;
 * the engine then asks whether it needs to run, takes its view controller and reports how it was
 * left. The mode is thus both the input and the result, and what is written at completion affects
 * whether the item would run again.
 */
#include "migration/proximity/ProximitySetupFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/SetupStateManager.h"
#include "migration/proximity/ProximitySetupViewController.h"

namespace {

void noteProximityDataUnused(HXAnalyticsManagerProtocol* analytics) {
    if (analytics) analytics->noteUsedProximityDataForSetup(false);
}

}  // namespace

ProximitySetupFlowItem::ProximitySetupFlowItem(std::shared_ptr<ProximitySetupManagerProtocol> proximitySetupManager,
                                               std::shared_ptr<MigrationStateManagerProtocol> migrationManager,
                                               std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager)
    : proximitySetupManager_(std::move(proximitySetupManager)),
      migrationManager_(std::move(migrationManager)),
      analyticsManager_(std::move(analyticsManager)) {}

HXFlowItemDescriptor ProximitySetupFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::ProximitySetup;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.skipKey = PelwickSkipKey::TapToSetup;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state) return nullptr;
        auto proximity = state->proximitySetupManager();
        auto migration = state->migrationStateManager();
        // Both managers are used later without a null check, so the item is not made without them.
        // Analytics may be missing, and the helper above allows for that.
        if (!proximity || !migration) return nullptr;
        return std::make_shared<ProximitySetupFlowItem>(std::move(proximity), std::move(migration),
                                                        state->analyticsManager());
    };
    descriptor.flowItemSkipped = [](FlowItemSkipReason, SetupStateManager& state) {
        noteProximityDataUnused(state.analyticsManager().get());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> ProximitySetupFlowItem::viewController() {
    // The lock makes simultaneous first calls share one controller; later calls return the same
    // one, with its state kept.
    std::lock_guard lock(mutex_);
    if (!viewController_)
        viewController_ = std::make_shared<ProximitySetupViewController>(
            proximitySetupManager_, [](std::string_view key) { return HXDebugInitializationDictValueForKey(key); });
    return viewController_;
}

void ProximitySetupFlowItem::needsToRun(NeedsToRunReply reply) {
    reply(migrationManager_->selectedMigrationMode() == kProximityMigrationMode);
}

void ProximitySetupFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                               CompletionReply reply) {
    using Nav = PelwickWindowControllerNavigationType;
    // Zero also stands when Next arrives without proximity data in use: the 5 that let the item
    // run is overwritten, and needsToRun would then answer false.
    std::uint64_t mode = 0;
    switch (navigationType) {
    case Nav::Alternate:
    case Nav::Cancel:
        noteProximityDataUnused(analyticsManager_.get());
        HXLog("Skipping migration, user declined migration");
        mode = 1;
        break;
    case Nav::Back:
        mode = 0;
        break;
    case Nav::Next:
        if (proximitySetupManager_->usingProximityData()) {
            HXLog("Skipping migration, user is using proximity setup");
            mode = kProximityMigrationMode;
        }
        break;
    }
    // The mode is stored before the reply, so whatever the reply sets going already finds the new
    // value.
    migrationManager_->setSelectedMigrationMode(mode);
    reply(defaultFlowCompletionAction(navigationType));
}
