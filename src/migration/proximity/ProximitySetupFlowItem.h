#pragma once
// The flow item of kind ProximitySetup: after the migration entry, when the
// person chose to set up from a nearby phone (migration mode 5), it shows
// the proximity setup pane and commits the outcome into the migration mode:
// 5 stays only when the phone's settings arrived and are in use; Not now
// and the alternate way record 1 (declined), Back 0 (no choice yet).
//
// Without a proximity manager or a migration state manager the item is not
// built and the kind is passed over; whenever it is passed over the
// nearby-device data is noted as unused.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class HXAnalyticsManagerProtocol;
class MigrationStateManagerProtocol;
class ProximitySetupManagerProtocol;
class ProximitySetupViewController;

class ProximitySetupFlowItem : public HXFlowItem {
public:
    static constexpr std::uint64_t kProximityMigrationMode = 5;

    ProximitySetupFlowItem(std::shared_ptr<ProximitySetupManagerProtocol> proximitySetupManager,
                           std::shared_ptr<MigrationStateManagerProtocol> migrationManager,
                           std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<ProximitySetupManagerProtocol> proximitySetupManager_;
    std::shared_ptr<MigrationStateManagerProtocol> migrationManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::mutex mutex_;
    std::shared_ptr<ProximitySetupViewController> viewController_;
};
