#include "intl/IntlRegistration.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/InterfaceRegistry.h"

// Terms of address, accessibility and time zone.
#include "intl/accessibility/AccessibilityFlowItem.h"
#include "intl/termsofaddress/TermOfAddressFlowItem.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"
#include "intl/timezone/DateAndTimeManager.h"
#include "intl/timezone/TimeZoneController.h"
#include "intl/timezone/TimeZoneFlowItem.h"
#include "platform/ui/View.h"

void IntlRegistration::registerFlowItems(HXFlowItemRegistry& registry) {
    // Terms of address, accessibility and time zone.
    registry.registerDescriptor(TermOfAddressFlowItem::descriptor());
    registry.registerDescriptor(AccessibilityFlowItem::descriptor());
    registry.registerDescriptor(TimeZoneFlowItem::descriptor());
}

void IntlRegistration::addManagers(SetupStateManagerFactories& factories) {
    // Time zone.
    factories.dateAndTimeManager = [] { return std::make_shared<DateAndTimeManager>(); };
}

void IntlRegistration::registerInterfaces(platform::ui::InterfaceRegistry& registry) {
    // Terms of address and time zone.
    registry.registerView(TermsOfAddressViewController::kInterfaceName,
                          [](platform::ui::ViewController&) { return std::make_shared<platform::ui::View>(); });
    registry.registerView(TimeZoneController::kInterfaceName, &TimeZoneController::buildView);
}
