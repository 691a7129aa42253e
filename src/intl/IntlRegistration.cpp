#include "intl/IntlRegistration.h"

#include "app/system/HXDistributedNotificationPosting.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "intl/LanguageCookieHandler.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryManager.h"
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"
#include "intl/multilingual/MultilingualFlowItems.h"
#include "intl/multilingual/MultilingualManager.h"
#include "platform/inputsources/InputSourceService.h"
#include "platform/ui/InterfaceRegistry.h"

#include <mutex>

namespace {

// The machine's input sources, read once and shared by the multilingual model
// and the keyboards pane.
std::shared_ptr<platform::inputsources::InputSourceService> inputSourceService() {
    static const auto service = std::make_shared<platform::inputsources::InputSourceService>();
    return service;
}

// The process's notification poster, handed in once by the composition root;
// read when a notification is posted, so the order of wiring does not matter.
std::mutex notificationsMutex;
std::shared_ptr<HXDistributedNotificationPosting> notifications;

void postDistributedNotification(const std::string& name) {
    std::shared_ptr<HXDistributedNotificationPosting> poster;
    {
        std::lock_guard lock(notificationsMutex);
        poster = notifications;
    }
    if (poster) poster->postNotification(name);
}

}  // namespace

void IntlRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // Country and region.
    registry.registerDescriptor(CountryFlowItem::descriptor());
    // Languages, keyboards and dictation.
    registry.registerDescriptor(MultilingualExpressFlowItem::descriptor());
    registry.registerDescriptor(MultilingualLanguageFlowItem::descriptor());
    registry.registerDescriptor(MultilingualKeyboardFlowItem::descriptor(inputSourceService()));
    registry.registerDescriptor(MultilingualDictationFlowItem::descriptor());
}

void IntlRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Country and region.
    factories.countryManager = [](SetupStateManager& state) -> std::shared_ptr<CountryManagerProtocol> {
        return std::make_shared<CountryManager>(state.systemAdministration(), CountryManager::defaultSources());
    };
    // Languages, keyboards and dictation.
    factories.multilingualManager = [](SetupStateManager& state) -> std::shared_ptr<MultilingualManagerProtocol> {
        auto system = MultilingualSystem::standard();
        system.inputSources = inputSourceService();
        system.postNotification = postDistributedNotification;
        return std::make_shared<MultilingualManager>(state, std::move(system));
    };
    factories.languageCookieHandler = []() -> std::shared_ptr<LanguageCookieHandlerProtocol> {
        return std::make_shared<LanguageCookieHandler>();
    };
}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}

void IntlRegistration::setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster) {
    {
        std::lock_guard lock(notificationsMutex);
        notifications = poster;
    }
    CountryFlowItem::setDistributedNotifications(std::move(poster));
}
