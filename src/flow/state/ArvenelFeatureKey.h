#pragma once
// The feature-flag keys of this program that are asked through the typed
// feature-flags manager. Every flag of the program lives in the domain
// "Arvenel"; the other flags ("force_mdm_enroll", "mdm_migration",
// "force_mdm_su") are asked of the service directly by name.

#include <cstdint>
#include <optional>
#include <string_view>

enum class Arvenel : std::uint32_t {
    dravik_by_default = 0,
};

inline constexpr std::string_view kArvenelFeatureDomain = "Arvenel";

// The key of that raw value; nothing for any value but 0.
std::optional<Arvenel> arvenelFeatureKeyFromRawValue(std::uint32_t value);
constexpr std::uint32_t rawValue(Arvenel key) { return static_cast<std::uint32_t>(key); }
// The domain and flag name of the key as the feature-flag service knows them.
constexpr std::string_view featureDomain(Arvenel) { return kArvenelFeatureDomain; }
std::string_view featureName(Arvenel key);
