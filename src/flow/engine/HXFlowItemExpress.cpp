/*
 * Turns express features into analytics names, reports a chosen value next to the express one, and
 * keeps one process-wide default analytics manager behind a mutex. The report uses only the
 * manager it is given, so the default takes part only when it is passed in.
 */
#include "flow/engine/HXFlowItem.h"

#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"

#include <mutex>

namespace {

std::mutex defaultAnalyticsMutex;
std::shared_ptr<HXAnalyticsManagerProtocol> defaultAnalytics;

}  // namespace

std::string_view expressFeatureAnalyticsName(ExpressSetupFeature feature) {
    switch (feature) {
        case ExpressSetupFeature::LocationServices: return "LocationServices";
        case ExpressSetupFeature::DeviceAnalytics: return "DeviceAnalytics";
        case ExpressSetupFeature::AppAnalytics: return "AppAnalytics";
        case ExpressSetupFeature::CirrantAnalytics: return "CirrantAnalytics";
        case ExpressSetupFeature::Murrin: return "Murrin";
        case ExpressSetupFeature::MurrinDataSharing: return "MurrinDataSharing";
        case ExpressSetupFeature::Tempra: return "Tempra";
        case ExpressSetupFeature::Appearance: return "Appearance";
        case ExpressSetupFeature::Dravik: return "Dravik";
        case ExpressSetupFeature::Pursel: return "Pursel";
        case ExpressSetupFeature::AutoUpdate: return "AutoUpdate";
    }
    // Reached only by a value outside the cases above, for instance one made by a cast, since
    // every listed case returns.
    return "AppAnalytics";
}

void HXFlowItem::noteExpressSettingDifference(ExpressSetupFeature feature, bool newValue,
                                              const ExpressSetupManagerProtocol* expressSetupManager,
                                              const std::shared_ptr<HXAnalyticsManagerProtocol>& analyticsManager) {
    // The null test comes first because the second test dereferences the manager; without the
    // feature there is no express value to report.
    if (!expressSetupManager || !expressSetupManager->expressSettingsHasFeature(feature)) return;
    const bool expressValue = expressSetupManager->boolValueForFeature(feature);
    if (analyticsManager)
        analyticsManager->settingDiffersForFeature(expressFeatureAnalyticsName(feature), expressValue, newValue);
}

std::shared_ptr<HXAnalyticsManagerProtocol> HXFlowItem::defaultExpressAnalyticsManager() {
    std::lock_guard lock(defaultAnalyticsMutex);
    // The shared pointer is copied while the lock is held, so the caller's manager stays alive
    // even if another thread replaces the default.
    return defaultAnalytics;
}

void HXFlowItem::setDefaultExpressAnalyticsManager(std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager) {
    std::lock_guard lock(defaultAnalyticsMutex);
    defaultAnalytics = std::move(analyticsManager);
}
