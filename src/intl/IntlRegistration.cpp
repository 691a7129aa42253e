#include "intl/IntlRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

// Languages, keyboards and dictation.
#include "intl/LanguageCookieHandler.h"
#include "intl/keyboards/MultilingualKeyboardFlowItem.h"
#include "intl/multilingual/MultilingualFlowItems.h"
#include "intl/multilingual/MultilingualManager.h"
#include "platform/inputsources/InputSourceService.h"

namespace {

// The machine's input sources, read once and shared by the multilingual model
// and the keyboards pane.
std::shared_ptr<platform::inputsources::InputSourceService> inputSourceService() {
    static const auto service = std::make_shared<platform::inputsources::InputSourceService>();
    return service;
}

}  // namespace

void IntlRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // Languages, keyboards and dictation.
    registry.registerDescriptor(MultilingualExpressFlowItem::descriptor());
    registry.registerDescriptor(MultilingualLanguageFlowItem::descriptor());
    registry.registerDescriptor(MultilingualKeyboardFlowItem::descriptor(inputSourceService()));
    registry.registerDescriptor(MultilingualDictationFlowItem::descriptor());
}

void IntlRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Languages, keyboards and dictation.
    factories.multilingualManager = [](SetupStateManager& state) -> std::shared_ptr<MultilingualManagerProtocol> {
        auto system = MultilingualSystem::standard();
        system.inputSources = inputSourceService();
        return std::make_shared<MultilingualManager>(state, std::move(system));
    };
    factories.languageCookieHandler = []() -> std::shared_ptr<LanguageCookieHandlerProtocol> {
        return std::make_shared<LanguageCookieHandler>();
    };
}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {}
