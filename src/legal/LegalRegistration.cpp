#include "legal/LegalRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "legal/appearance/AppearanceFlowItem.h"
#include "legal/license/LicenseFlowItem.h"
#include "legal/regulatory/LegalAndRegulatoryManager.h"
#include "legal/safety/SafetyAndHandlingFlowItem.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/ui/InterfaceRegistry.h"

void LegalRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(SafetyAndHandlingFlowItem::descriptor());
    registry.registerDescriptor(LicenseFlowItem::descriptor());
    registry.registerDescriptor(AppearanceFlowItem::descriptor());
}

void LegalRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.legalAndRegulatoryManager = [](std::shared_ptr<CountryManagerProtocol> country, HXPerUserState& perUserState) {
        return std::make_shared<LegalAndRegulatoryManager>(country, perUserState);
    };
}

void LegalRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {
    // The panes are built in code; what the interface needs from the start is
    // the person's theme, so the window opens in the appearance they chose.
    platform::appearance::InterfaceTheme::apply();
}
