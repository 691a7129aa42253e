#include "daemons/DaemonsRegistration.h"

#include "daemons/HXSAConnection.h"
#include "daemons/HXUTConnection.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"

void DaemonsRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void DaemonsRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.systemAdministration = [] { return HXSAConnection::sharedConnection(); };
    factories.userAgent = [](std::uint32_t uid) { return HXUTConnection::initWithUID(uid); };
}
