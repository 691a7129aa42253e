/*
 * Builds the callbacks through which the update manager asks about network, management and retail
 * state and reports to analytics. Each callback holds the state object weakly and looks up the
 * manager it needs on every call, so managers set after this runs are still found. Once the state
 * is gone, questions about network and management answer false and analytics reports are dropped.
 */
#include "management/softwareupdate/SoftwareUpdateNeighbours.h"

#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/retail/RetailDemoAccess.h"

namespace {

// Null covers a missing state, a missing manager and a manager of another concrete type, so
// callers test one pointer.
std::shared_ptr<CloudConfigurationManager> cloudConfigurationOf(const std::weak_ptr<SetupStateManager>& weak) {
    auto state = weak.lock();
    return state ? std::dynamic_pointer_cast<CloudConfigurationManager>(state->cloudConfigurationManager()) : nullptr;
}

}  // namespace

SoftwareUpdateManager::Neighbours softwareUpdateNeighboursOf(SetupStateManager& setupState) {
    // The state must already be owned by a shared_ptr here; otherwise this pointer is empty and no
    // lock ever succeeds.
    std::weak_ptr<SetupStateManager> weak = setupState.weak_from_this();
    SoftwareUpdateManager::Neighbours neighbours;
    neighbours.internetIsReachable = [weak] {
        auto state = weak.lock();
        auto networking = state ? state->networkingManager() : nullptr;
        return networking && networking->internetIsReachable();
    };
    neighbours.isManaged = [weak] {
        auto state = weak.lock();
        auto configuration = state ? state->cloudConfigurationManager() : nullptr;
        return configuration && configuration->isManaged();
    };
    neighbours.shouldShowRemoteManagementPane = [weak] {
        auto configuration = cloudConfigurationOf(weak);
        return configuration && configuration->shouldShowRemoteManagementPane();
    };
    // Asked now, so that the service has answered by the time the first update check asks.
    neighbours.shouldSkipQuennet = [weak, retail = RetailDemoAccess::shared()] {
        auto state = weak.lock();
        auto networking = state ? state->networkingManager() : nullptr;
        // The retail object is asked even when the state or networking manager is gone, with false
        // passed for the user's no-internet choice.
        return retail->shouldSkipQuennet(networking && networking->userSaidNoInternetForNow());
    };
    neighbours.noteInitialDeferredMandatoryUpdateScanFailed = [weak](const std::optional<platform::Error>& error) {
        auto state = weak.lock();
        if (auto analytics = state ? state->analyticsManager() : nullptr)
            analytics->noteInitialDeferredMandatoryUpdateScanFailedWithError(error);
    };
    neighbours.noteDeferredMandatoryUpdateMode = [weak](std::int64_t mode) {
        auto state = weak.lock();
        if (auto analytics = state ? state->analyticsManager() : nullptr) analytics->noteDeferredMandatoryUpdateMode(mode);
    };
    return neighbours;
}
