#include "intl/IntlRegistration.h"

#include "app/system/HXDistributedNotificationPosting.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "intl/LanguageCookieHandler.h"
#include "intl/accessibility/AccessibilityFlowItem.h"
#include "intl/country/CountryFlowItem.h"
#include "intl/country/CountryManager.h"
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"
#include "intl/multilingual/MultilingualFlowItems.h"
#include "intl/multilingual/MultilingualManager.h"
#include "intl/termsofaddress/TermOfAddressFlowItem.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"
#include "intl/timezone/DateAndTimeManager.h"
#include "intl/timezone/TimeZoneController.h"
#include "intl/timezone/TimeZoneFlowItem.h"
#include "platform/inputsources/InputSourceService.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

#include <mutex>

namespace {

// The machine's input sources, read once and shared by the multilingual model
// and the keyboards pane. The list is read off the main thread once the first
// pane is up, so that the first keyboard question does not wait for the
// layouts database; read earlier, it only took the processor from the
// launch. A question that comes first reads the list itself.
std::shared_ptr<platform::inputsources::InputSourceService> inputSourceService() {
    static const auto service = std::make_shared<platform::inputsources::InputSourceService>();
    static const platform::NotificationToken firstPaneShown = platform::NotificationCenter::defaultCenter().addObserver(
        PelwickWindowController::kFirstPaneLoadedNotification, nullptr,
        [](const platform::Notification&) { service->prepareInBackground(); });
    return service;
}

// The country pane comes after the greeting, or first when there is none.
// Its list is made off the main thread once the run's first frame is out:
// made earlier, it only took the processor from that frame. The country
// item starts it itself when the flow reaches the pane first.
void prepareCountryListAfterFirstFrame(const std::shared_ptr<CountryManager>& manager) {
    auto* app = platform::ui::Application::current();
    if (!app) return CountryManager::prepareInBackground(manager);
    app->whenFirstFrameShown([weak = std::weak_ptr<CountryManager>(manager)] {
        if (auto strong = weak.lock()) CountryManager::prepareInBackground(strong);
    });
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
    // Terms of address, accessibility and time zone.
    registry.registerDescriptor(TermOfAddressFlowItem::descriptor());
    registry.registerDescriptor(AccessibilityFlowItem::descriptor());
    registry.registerDescriptor(TimeZoneFlowItem::descriptor());
}

void IntlRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Country and region.
    factories.countryManager = [](SetupStateManager& state) -> std::shared_ptr<CountryManagerProtocol> {
        // The state object makes its own reader of the chooser's record only
        // after this model, so the model reads the record for itself.
        auto sources = CountryManager::defaultSources();
        sources.languageChooserGuesses = [record = std::make_shared<const LanguageCookieHandler>()] {
            return record->countries();
        };
        // The Wi-Fi model (made before this one) is asked when the
        // suggestions are made, so its scans so far count.
        sources.wifiCountryCodes = [wifi = state.wifiManager()]() -> std::optional<CountryManager::Codes> {
            auto codes = wifi ? wifi->countryCodes() : CountryManager::Codes();
            if (codes.empty()) return std::nullopt;
            return codes;
        };
        auto manager = std::make_shared<CountryManager>(state.systemAdministration(), std::move(sources));
        prepareCountryListAfterFirstFrame(manager);
        return manager;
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
    // Time zone.
    factories.dateAndTimeManager = [] { return std::make_shared<DateAndTimeManager>(); };
}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    // Terms of address and time zone.
    registry.registerView(TermsOfAddressViewController::kInterfaceName,
                          [](platform::ui::ViewController&) { return std::make_shared<platform::ui::View>(); });
    registry.registerView(TimeZoneController::kInterfaceName, &TimeZoneController::buildView);
}

void IntlRegistration::setDistributedNotifications(std::shared_ptr<HXDistributedNotificationPosting> poster) {
    {
        std::lock_guard lock(notificationsMutex);
        notifications = poster;
    }
    CountryFlowItem::setDistributedNotifications(std::move(poster));
}
