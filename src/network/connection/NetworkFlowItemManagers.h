#pragma once
// The networking manager and the Wi-Fi model of a run, as the network flow
// items use them. The state object holds them through the spine's narrow
// interfaces; this subsystem made both, so it reads its own interfaces back.

#include <memory>

class SetupStateManager;

namespace network {

class NetworkingManagerInterface;
class WiFiManagerInterface;

struct NetworkFlowItemManagers {
    std::shared_ptr<NetworkingManagerInterface> networkManager;  // null: none was made
    std::shared_ptr<WiFiManagerInterface> wifiManager;           // null: no Wi-Fi model
    static NetworkFlowItemManagers of(SetupStateManager& state);
};

}  // namespace network
