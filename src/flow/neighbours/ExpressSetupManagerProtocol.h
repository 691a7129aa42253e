#pragma once
// Express setup (opt-ins subsystem): whether the user accepted express setup
// and which features take their express value. Made in a per-user run of
// secondary type 9.

#include "flow/engine/ExpressSetupFeature.h"

#include <functional>
#include <optional>
#include <string>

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
};
