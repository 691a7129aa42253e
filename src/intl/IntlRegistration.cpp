#include "intl/IntlRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryManager.h"
#include "platform/ui/InterfaceRegistry.h"

void IntlRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // Country and region.
    registry.registerDescriptor(CountryFlowItem::descriptor());
}

void IntlRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Country and region.
    factories.countryManager = [](SetupStateManager& state) -> std::shared_ptr<CountryManagerProtocol> {
        return std::make_shared<CountryManager>(state.systemAdministration(), CountryManager::defaultSources());
    };
}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}

void IntlRegistration::setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster) {
    CountryFlowItem::setDistributedNotifications(std::move(poster));
}
