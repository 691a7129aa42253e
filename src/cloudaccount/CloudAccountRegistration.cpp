#include "cloudaccount/CloudAccountRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void CloudAccountRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void CloudAccountRegistration::addManagers(SetupStateManagerFactories&) {}

void CloudAccountRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
