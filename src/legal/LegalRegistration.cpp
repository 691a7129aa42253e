#include "legal/LegalRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void LegalRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void LegalRegistration::addManagers(SetupStateManagerFactories&) {}

void LegalRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
