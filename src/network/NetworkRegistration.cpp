#include "network/NetworkRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "network/NetworkingManager.h"
#include "network/connection/EthernetFlowItem.h"
#include "network/connection/HowToConnectFlowItem.h"
#include "platform/ui/InterfaceRegistry.h"

void NetworkRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(network::HowToConnectFlowItem::descriptor());
    registry.registerDescriptor(network::EthernetFlowItem::descriptor());
}

void NetworkRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.networkingManager = [] { return std::make_shared<network::NetworkingManager>(); };
}

void NetworkRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
