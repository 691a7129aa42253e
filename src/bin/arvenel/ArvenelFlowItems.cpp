#include "ArvenelFlowItems.h"

#include "app/AppRegistration.h"
#include "daemons/DaemonsRegistration.h"
#include "flow/FlowRegistration.h"
#include "flow/engine/HXFlowItemRegistry.h"

void ArvenelFlowItems::registerAll(HXFlowItemRegistry& registry) {
    // One line per subsystem, in any order: the catalogue fixes the flow order.
    AppRegistration::registerFlowItems(registry);
    FlowRegistration::registerFlowItems(registry);
    DaemonsRegistration::registerFlowItems(registry);
}

std::shared_ptr<const HXFlowItemRegistry> ArvenelFlowItems::makeRegistry() {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registerAll(*registry);
    return registry;
}
