/*
 * Casts the state's two managers back to this subsystem's interfaces; one that is absent or of
 * another type comes out as null.
 */
#include "network/connection/NetworkFlowItemManagers.h"

#include "flow/state/SetupStateManager.h"
#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiManagerInterface.h"

namespace network {

NetworkFlowItemManagers NetworkFlowItemManagers::of(SetupStateManager& state) {
    return {std::dynamic_pointer_cast<NetworkingManagerInterface>(state.networkingManager()),
            std::dynamic_pointer_cast<WiFiManagerInterface>(state.wifiManager())};
}

}  // namespace network
