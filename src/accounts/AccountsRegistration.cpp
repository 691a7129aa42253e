#include "accounts/AccountsRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void AccountsRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void AccountsRegistration::addManagers(SetupStateManagerFactories&) {}

void AccountsRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
