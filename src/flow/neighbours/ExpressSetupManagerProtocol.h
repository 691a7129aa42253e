#pragma once
// Express setup (opt-ins subsystem): whether the user accepted express setup
// and which features take their express value. Made in a per-user run of
// secondary type 9.

#include "flow/engine/ExpressSetupFeature.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ExpressSetupManagerProtocol {
public:
    virtual ~ExpressSetupManagerProtocol() = default;
    // The user accepted express setup, so features take their express values.
    virtual bool usingExpressSetupValues() const = 0;
    // Express values are in use and the express settings contain the feature.
    virtual bool usingExpressValueForFeature(ExpressSetupFeature feature) const = 0;
    // Whether the express pane is shown; may wait for the user's express
    // settings (at most 120 seconds).
    virtual bool shouldShowExpressSetup() = 0;
    virtual bool expressSettingsHasFeature(ExpressSetupFeature feature) const = 0;
    virtual bool boolValueForFeature(ExpressSetupFeature feature) const = 0;
    // The express settings carry a voice-assistant choice.
    virtual bool expressSettingsHasMurrinOptIn() const = 0;
    virtual bool murrinEnabled() const = 0;
    virtual bool murrinDataSharingOptedIn() const = 0;
    // Stores the current express-relevant choices in the user's cloud account;
    // the completion is called once, also when a step fails.
    virtual void pushSettingsToCloudWithCompletion(std::function<void()> completion) = 0;
    // The express appearance ("Light", "Dark", "Auto"), when the settings carry one.
    virtual std::optional<std::string> appearanceModeAsString() const { return std::nullopt; }

    // Fetches the user's record from the cloud account (or takes the nearby
    // device's, or the default set); the completion, when given, is called
    // once the record is decided.
    virtual void prefetchCloudDataWithCompletion(std::function<void()> completion) {
        if (completion) completion();
    }
    // The record held is the built-in default set.
    virtual bool usingDefaultSettings() const { return false; }
    // Applies the offered features' express values (accepted) or turns them
    // off (declined); express values are then in use exactly when accepted.
    virtual void configureFeaturesUsingExpressValues(bool accepted) { (void)accepted; }
    // The privacy-content identifiers of the features, in list order.
    virtual std::vector<std::string> privacyIdentifersForFeatures(const std::vector<ExpressSetupFeature>& features) const {
        (void)features;
        return {};
    }
    // The analytics names of the offered features joined by "', '".
    virtual std::string featureListAsString() const { return {}; }
    // The device class and product type of the device that saved the record.
    virtual std::string expressSettingsDeviceClass() const { return {}; }
    virtual std::string expressSettingsProductType() const { return {}; }
    // The string-table key of the Express pane's body for the record's device class.
    virtual std::string bodyTextKeyBasedOnExpressSettingsDeviceClass() const { return "EXPRESS_SETUP_SUMMARY_KIVO"; }
};
