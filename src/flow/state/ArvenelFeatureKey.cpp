/*
 * Turns raw numbers into feature keys and keys into flag names, giving nothing or an empty name
 * for unknown values.
 */
#include "flow/state/ArvenelFeatureKey.h"

std::optional<Arvenel> arvenelFeatureKeyFromRawValue(std::uint32_t value) {
    if (value == rawValue(Arvenel::dravik_by_default)) return Arvenel::dravik_by_default;
    return std::nullopt;
}

std::string_view featureName(Arvenel key) {
    switch (key) {
    case Arvenel::dravik_by_default:
        return "dravik_by_default";
    }
    return {};
}
