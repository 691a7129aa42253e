/*
 * Plugs the legal steps into the rest of the program at start-up. It gives the registry the
 * descriptors of four flow items, fills two slots of the manager factories and applies the
 * interface theme. The factories only store lambdas, so no manager is built here; each is made
 * when its slot is called, from the collaborators passed in then.
 */
#include "legal/LegalRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "legal/appearance/AppearanceFlowItem.h"
#include "legal/license/LicenseFlowItem.h"
#include "legal/newfeatures/NewFeaturesFlowItem.h"
#include "legal/newfeatures/NewFeaturesShowcaseManager.h"
#include "legal/regulatory/LegalAndRegulatoryManager.h"
#include "legal/safety/SafetyAndHandlingFlowItem.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/showcase/ShowcaseHandler.h"
#include "platform/ui/InterfaceRegistry.h"

void LegalRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    registry.registerDescriptor(SafetyAndHandlingFlowItem::descriptor());
    registry.registerDescriptor(LicenseFlowItem::descriptor());
    registry.registerDescriptor(AppearanceFlowItem::descriptor());
    registry.registerDescriptor(NewFeaturesFlowItem::descriptor());
}

void LegalRegistration::addManagers(SetupStateManagerFactories& factories) {
    factories.legalAndRegulatoryManager = [](std::shared_ptr<CountryManagerProtocol> country, HXPerUserState& perUserState) {
        // The lambda captures nothing, so it can be kept after this function has returned; the
        // per-user state comes in by reference from the caller.
        return std::make_shared<LegalAndRegulatoryManager>(country, perUserState);
    };
    factories.showcaseManager = [](std::shared_ptr<NetworkingManagerProtocol> networking,
                                   std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeys) {
        // Each call makes a fresh asset service for the manager it creates.
        return NewFeaturesShowcaseManager::create(std::make_shared<platform::showcase::ShowcaseAssetService>(),
                                                  std::move(networking), std::move(skipKeys));
    };
}

void LegalRegistration::registerInterfaces(platform::ui::InterfaceRegistry&) {
    // The panes are built in code; what the interface needs from the start is
    // the person's theme, so the window opens in the appearance they chose.
    platform::appearance::InterfaceTheme::apply();
}
