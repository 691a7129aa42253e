#include "daemons/DaemonsRegistration.h"

#include "daemons/HXAnalyticsManager.h"
#include "daemons/HXSAConnection.h"
#include "daemons/HXUTConnection.h"
#include "daemons/RegistrationServerManager.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"

void DaemonsRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void DaemonsRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.systemAdministration = [] { return HXSAConnection::sharedConnection(); };
    factories.userAgent = [](std::uint32_t uid) { return HXUTConnection::initWithUID(uid); };
    // The one process-wide collector: the delegate's restore after a user
    // switch and the state object must note into the same one.
    factories.analyticsManager = [] { return HXAnalyticsManager::sharedManager(); };
    factories.registrationServerManager = [](std::string countryCode) -> std::shared_ptr<RegistrationServerManagerProtocol> {
        return RegistrationServerManager::initWithCountryCode(countryCode);
    };
}
