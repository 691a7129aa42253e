#include "network/NetworkRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "network/NetworkingManager.h"
#include "platform/ui/InterfaceRegistry.h"

void NetworkRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void NetworkRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.networkingManager = [] { return std::make_shared<network::NetworkingManager>(); };
}

void NetworkRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
