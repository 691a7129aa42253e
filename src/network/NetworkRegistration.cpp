#include "network/NetworkRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void NetworkRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void NetworkRegistration::addManagers(SetupStateManagerFactories&) {}

void NetworkRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
