/*
 * Answers feature questions through the platform service; a raw value must first match a known
 * key, otherwise the service isn't asked.
 */
#include "flow/state/FeatureFlagsManager.h"

#include "platform/features/FeatureFlags.h"

bool FeatureFlagsManager::isFeatureEnabled(Arvenel key) const {
    return platform::FeatureFlags::isEnabled(featureDomain(key), featureName(key));
}

bool FeatureFlagsManager::isFeatureEnabled(std::uint32_t rawKey) const {
    const auto key = arvenelFeatureKeyFromRawValue(rawKey);
    return key && isFeatureEnabled(*key);
}
