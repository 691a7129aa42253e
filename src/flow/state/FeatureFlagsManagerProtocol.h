#pragma once
// Typed questions to the feature-flag service, for the callers that hold the
// state object's feature-flags manager.

#include "flow/state/ArvenelFeatureKey.h"

class FeatureFlagsManagerProtocol {
public:
    virtual ~FeatureFlagsManagerProtocol() = default;
    // Whether the service reports the key's feature enabled in its domain;
    // asked again at every call.
    virtual bool isFeatureEnabled(Arvenel key) const = 0;
};
