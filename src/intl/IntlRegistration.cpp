#include "intl/IntlRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void IntlRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void IntlRegistration::addManagers(SetupStateManagerFactories&) {}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
