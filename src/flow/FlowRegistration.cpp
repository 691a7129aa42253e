#include "flow/FlowRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/prelogin/PreloginTasksManager.h"
#include "flow/state/SetupStateManagerFactories.h"

void FlowRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void FlowRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.preloginTasksManager = [] { return std::make_shared<PreloginTasksManager>(); };
}
