#pragma once
// The typed feature-flags manager the state object makes for every run. It
// keeps nothing: every question goes to the feature-flag service again, so a
// flag switched on shows at the next question.

#include "flow/state/FeatureFlagsManagerProtocol.h"

class FeatureFlagsManager final : public FeatureFlagsManagerProtocol {
public:
    bool isFeatureEnabled(Arvenel key) const override;
    // The same question for a caller that holds only the raw value; an unknown
    // value is not a feature and reads as disabled.
    bool isFeatureEnabled(std::uint32_t rawKey) const;
};
