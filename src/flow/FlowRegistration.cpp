/*
 * Connects the flow engine to the program: one call adds the first-login pane's descriptor to the
 * registry, the other fills the factory slot for the prelogin tasks manager.
 */
#include "flow/FlowRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/flo/FirstLoginOptimizationFlowItem.h"
#include "flow/prelogin/PreloginTasksManager.h"
#include "flow/prelogin/ShippedPreloginRules.h"
#include "flow/state/SetupStateManagerFactories.h"

void FlowRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(FirstLoginOptimizationFlowItem::descriptor());
}

void FlowRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Only stores the recipe: the rules are fetched and a new manager is made whenever the factory
    // runs.
    factories.preloginTasksManager = [] {
        PreloginTasksManager::Options options;
        options.rules = shippedPreloginRules();
        return std::make_shared<PreloginTasksManager>(std::move(options));
    };
}
