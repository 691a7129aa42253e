/*
 * Connects the network code to the setup flow: it registers the flow item descriptors and installs
 * the factories that build the networking and Wi-Fi managers. The factories only run later, when a
 * manager is wanted, and the Wi-Fi one receives the networking manager as its argument.
 */
#include "network/NetworkRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "network/NetworkNeighbours.h"
#include "network/NetworkingManager.h"
#include "network/connection/EthernetFlowItem.h"
#include "network/connection/HowToConnectFlowItem.h"
#include "network/wifi/WiFiFlowItem.h"
#include "network/wifi/WiFiJoinSheet.h"
#include "network/wifi/WiFiManager.h"
#include "platform/wifi/WiFiServiceClient.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {

// The machine's Wi-Fi service, through the platform-services process.
std::shared_ptr<platform::wifi::WiFiService> wifiService() {
    return std::make_shared<platform::wifi::WiFiServiceClient>();
}

}  // namespace

void NetworkRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(network::WiFiFlowItem::descriptor());
    registry.registerDescriptor(network::HowToConnectFlowItem::descriptor());
    registry.registerDescriptor(network::EthernetFlowItem::descriptor());
}

void NetworkRegistration::addManagers(SetupStateManagerFactories& factories) {
    // The process's manager, asking its neighbours through the state object.
    factories.networkingManager = [](SetupStateManager& state) {
        // Only a weak pointer to the state object goes in, so the manager does not keep it alive.
        return std::make_shared<network::NetworkingManager>(network::neighboursOf(state.weak_from_this()));
    };
    factories.wifiManager =
        [](std::shared_ptr<NetworkingManagerProtocol> networking) -> std::shared_ptr<WiFiManagerProtocol> {
        // The cast gives null both for a missing manager and for one of another implementation.
        auto networkManager = std::dynamic_pointer_cast<network::NetworkingManagerInterface>(networking);
        // Without ours, one over the same process-wide watch.
        if (!networkManager) networkManager = std::make_shared<network::NetworkingManager>();
        auto service = wifiService();
        // The manager and its join sheet share one service and need each other: the sheet is made
        // first, handed to the manager, and given the manager afterwards.
        auto sheet = std::make_shared<network::WiFiJoinSheet>(service);
        auto manager = network::WiFiManager::make(networkManager, service, sheet);
        sheet->useNetworksOf(manager);
        return manager;
    };
}

// Registers nothing; the parameter is unnamed because it is not used.
void NetworkRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
