#include "cloudaccount/CloudAccountRegistration.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/HXCirrantUtilities.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

void CloudAccountRegistration::registerFlowItems(HXFlowItemRegistry&) {}

void CloudAccountRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.cirrantUtilities = [] { return HXCirrantUtilities::shared(); };
    // The daemon client as the daemon-connections subsystem gives it (its
    // factory is filled before this one); empty: the terms marker stays.
    auto daemon = factories.systemAdministration;
    auto services = [daemon] {
        CirrantManagerServices services = CirrantManagerServices::system();
        if (daemon) services.systemAdministration = daemon();
        return services;
    };
    factories.cirrantManager = [services] { return CirrantManager::make(services()); };
    factories.cirrantManagerWithUserAgent = [services](std::shared_ptr<HXUAProtocol> agent) {
        return CirrantManager::initWithUserAgent(services(), std::move(agent));
    };
}

void CloudAccountRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
