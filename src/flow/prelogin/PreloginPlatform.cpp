/*
 * Builds the default table of machine answers for the prelogin tasks. standard() fills the
 * callable members and leaves the three bounds at the values their declaration gives. Nothing is
 * asked of the machine while the table is built; each callable asks its platform service when it
 * is called.
 */
#include "flow/prelogin/PreloginPlatform.h"

#include "flow/prelogin/PreloginHardwareKind.h"
#include "platform/accessibility/AccessibilityCarryOver.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/appearance/InterfaceTheme.h"
#include "platform/features/FeatureFlags.h"
#include "platform/inputsources/InputSourceService.h"

namespace {

void enumerateCarriedAccessibilitySettings(const PreloginPlatform::SettingsCallback& callback) {
    const platform::Value carried = platform::accessibility::AccessibilityCarryOver::carriedValues();
    const platform::Dictionary* domains = carried.dictionaryValue();
    // Without a dictionary the callback never runs, and the caller sees no domain at all.
    if (!domains) return;
    for (const auto& [domain, settings] : *domains) callback(domain, settings);
}

std::string selectedInputSource() {
    platform::inputsources::InputSourceService service;
    // No selected source becomes an empty string, which callers cannot tell from an empty
    // identifier.
    return service.selectedIdentifier().value_or("");
}

std::int64_t hardwareKindOfThisMachine() { return preloginHardwareKind(platform::systeminfo::MachineFacts::read()); }

}  // namespace

PreloginPlatform PreloginPlatform::standard() {
    PreloginPlatform p;
    p.enumerateAccessibilitySettings = enumerateCarriedAccessibilitySettings;
    p.appearanceTheme = [] { return platform::appearance::InterfaceTheme::theme(); };
    p.appearanceSwitchesAutomatically = [] { return platform::appearance::InterfaceTheme::switchesAutomatically(); };
    p.featureEnabled = [](std::string_view domain, std::string_view flag) {
        return platform::FeatureFlags::isEnabled(domain, flag);
    };
    p.keyboardInputDefault = selectedInputSource;
    p.hardwareKind = hardwareKindOfThisMachine;
    p.sendAnalyticsEvent = [](const std::string& name, const platform::Value& payload) {
        platform::analytics::AnalyticsEventService::send(name, payload);
    };
    return p;
}
