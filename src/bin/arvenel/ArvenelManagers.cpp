/*
 * Builds the set of manager factories by passing one SetupStateManagerFactories through the
 * subsystems' registration units and returning it by value. The order matters for the user agent,
 * because a unit may wrap the factory an earlier one left behind. The services unit is also given
 * a way to ask whether the internet is reachable.
 */
#include "ArvenelManagers.h"

#include "UserAgentAhead.h"

#include "app/AppRegistration.h"
#include "daemons/DaemonsRegistration.h"
#include "flow/FlowRegistration.h"
#include "intl/IntlRegistration.h"
#include "network/NetworkRegistration.h"
#include "cloudaccount/CloudAccountRegistration.h"
#include "accounts/AccountsRegistration.h"
#include "legal/LegalRegistration.h"
#include "management/ManagementRegistration.h"
#include "migration/entry/MigrationEntryRegistration.h"
#include "migration/transfer/MigrationTransferRegistration.h"
#include "services/ServicesRegistration.h"
#include "network/InternetReachabilityWatcher.h"

SetupStateManagerFactories ArvenelManagers::factories(std::shared_ptr<UserAgentAhead> ahead) {
    SetupStateManagerFactories factories;
    // One line per subsystem; each fills the factories of the managers it implements.
    AppRegistration::addManagers(factories);
    FlowRegistration::addManagers(factories);
    DaemonsRegistration::addManagers(factories);
    // Takes the user-agent factory as the first three units left it and puts the ahead version in
    // its place. A unit called after this line finds the ahead version in the set, so its wrapper
    // ends up outside it.
    if (ahead) factories.userAgent = ahead->factory(std::move(factories.userAgent));
    IntlRegistration::addManagers(factories);
    NetworkRegistration::addManagers(factories);
    CloudAccountRegistration::addManagers(factories);
    AccountsRegistration::addManagers(factories);
    MigrationEntryRegistration::addManagers(factories);
    MigrationTransferRegistration::addManagers(factories);
    ManagementRegistration::addManagers(factories);
    LegalRegistration::addManagers(factories);
    ServicesRegistration::addManagers(factories);
    ServicesRegistration::setInternetReachability(
        [] { return network::InternetReachabilityWatcher::shared().internetIsReachable(); });
    return factories;
}
