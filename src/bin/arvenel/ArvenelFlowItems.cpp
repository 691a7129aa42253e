#include "ArvenelFlowItems.h"

#include "flow/engine/HXFlowItemRegistry.h"

void ArvenelFlowItems::registerAll(HXFlowItemRegistry& registry) {
    // No feature subsystem with panes is built yet. Each one adds its kinds
    // here, in any order (the catalogue fixes the flow order), e.g.
    //   registry.registerDescriptor(CountryFlowItem::descriptor());
    static_cast<void>(registry);
}

std::shared_ptr<const HXFlowItemRegistry> ArvenelFlowItems::makeRegistry() {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registerAll(*registry);
    return registry;
}
