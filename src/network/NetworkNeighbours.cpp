/*
 * Fills the networking manager's table of callbacks, each of which looks up its neighbour when
 * called rather than when the table is built. They capture the state object weakly, so the table
 * does not keep it alive, and lock it for the length of a call. A lost state object is passed on
 * as a null neighbour, for which the defaults decide.
 */
#include "network/NetworkNeighbours.h"

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "network/wifi/WiFiManagerInterface.h"

namespace network {

NetworkingManager::Neighbours neighboursOf(std::weak_ptr<SetupStateManager> weak) {
    NetworkingManager::Neighbours neighbours;
    neighbours.isAllowedToSkipNetworkSetup = [weak] {
        auto state = weak.lock();
        return HXNeighbourDefaults::isAllowedToSkipNetworkSetup(state ? state->cloudConfigurationManager().get()
                                                                      : nullptr);
    };
    neighbours.requiresDeferredMandatoryUpdate = [weak] {
        auto state = weak.lock();
        return HXNeighbourDefaults::requiresDeferredMandatoryUpdate(state ? state->softwareUpdateManager().get()
                                                                          : nullptr);
    };
    // Needs no state object, so the function itself is stored.
    neighbours.isWAPI = isWAPI;
    // The daemon client replies exactly once, within its operation's bound.
    neighbours.setTimeServer = [weak](std::function<void(bool)> done) {
        auto state = weak.lock();
        auto daemon = state ? state->systemAdministration() : nullptr;
        // Without a daemon the caller still gets its reply, a false given before this call
        // returns.
        if (!daemon) return done(false);
        daemon->setTimeServer(std::move(done));
    };
    neighbours.requiresUpdateBlockingUntilInterval = [weak](double seconds) {
        auto state = weak.lock();
        return HXNeighbourDefaults::requiresUpdateBlockingUntilInterval(
            state ? state->softwareUpdateManager().get() : nullptr, seconds);
    };
    neighbours.noteUserConnectedDuringDrummet = [weak](bool connected) {
        auto state = weak.lock();
        // There is no default to fall back on here: without analytics the note is dropped.
        if (auto analytics = state ? state->analyticsManager() : nullptr)
            analytics->noteUserConnectedDuringDrummet(connected);
    };
    return neighbours;
}

}  // namespace network
