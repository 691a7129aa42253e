/*
 * Converts the express settings record to and from a dictionary, and appearance modes to and from
 * text. A table ties each boolean's key to its member, so reading and writing share the same keys.
 * Reading starts from a default record and overwrites only what the dictionary validly holds,
 * while writing leaves out what is absent, so absence survives a round trip.
 */
#include "services/ExpressSettings.h"

#include "platform/foundation/WholeNumber.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

struct BoolField {
    const char* key;
    std::optional<bool> ExpressSettings::*field;
};

// A new opt-in needs its member and a row here; both conversions then pick it up. Changing a key
// makes records saved under the old one read as absent.
constexpr BoolField kBoolFields[] = {
    {"locationServicesOptIn", &ExpressSettings::locationServicesOptIn},
    {"deviceAnalyticsOptIn", &ExpressSettings::deviceAnalyticsOptIn},
    {"appAnalyticsOptIn", &ExpressSettings::appAnalyticsOptIn},
    {"murrinOptIn", &ExpressSettings::murrinOptIn},
    {"murrinDataSharingOptIn", &ExpressSettings::murrinDataSharingOptIn},
    {"tempraEnabled", &ExpressSettings::tempraEnabled},
    {"dravikEnabled", &ExpressSettings::dravikEnabled},
    {"softwareUpdateAutoUpdateEnabled", &ExpressSettings::softwareUpdateAutoUpdateEnabled},
    {"softwareUpdateAutoDownloadEnabled", &ExpressSettings::softwareUpdateAutoDownloadEnabled},
};

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

ExpressSettings ExpressSettings::fromValue(const platform::Value& value) {
    ExpressSettings settings;
    if (!value.dictionaryValue()) return settings;
    if (const platform::Value* version = value.find("version"))
        if (auto number = platform::wholeNumber(*version)) settings.version = *number;
    for (const BoolField& entry : kBoolFields)
        if (const platform::Value* field = value.find(entry.key)) settings.*entry.field = field->boolValue();
    if (const platform::Value* mode = value.find("appearanceMode")) {
        // The range is checked before the cast so that the enum holds only its named values: 2
        // becomes Dark, while 0 or 4 leaves the mode absent.
        if (auto number = platform::wholeNumber(*mode); number && *number >= 1 && *number <= 3)
            settings.appearanceMode = static_cast<AppearanceMode>(*number);
    }
    if (const platform::Value* text = value.find("productType"); text && text->stringValue())
        settings.productType = *text->stringValue();
    if (const platform::Value* text = value.find("deviceClass"); text && text->stringValue())
        settings.deviceClass = *text->stringValue();
    return settings;
}

platform::Value ExpressSettings::toValue() const {
    platform::Value value = platform::Value::dictionary({{"version", version}});
    // The condition tests presence, not the boolean itself, so an opt-in explicitly set to false
    // is still written.
    for (const BoolField& entry : kBoolFields)
        if (const auto& field = this->*entry.field) value[entry.key] = platform::Value(*field);
    if (appearanceMode) value["appearanceMode"] = platform::Value(static_cast<std::int64_t>(*appearanceMode));
    // Empty text is omitted, and a missing key reads back as empty, so the two forms compare
    // equal.
    if (!productType.empty()) value["productType"] = platform::Value(productType);
    if (!deviceClass.empty()) value["deviceClass"] = platform::Value(deviceClass);
    return value;
}

std::string ExpressSettings::appearanceModeAsString(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::Light: return "LIGHT";
        case AppearanceMode::Dark: return "DARK";
        case AppearanceMode::Auto: return "AUTO";
    }
    // Reached only by a value cast from outside the enum's names; it reads as light.
    return "LIGHT";
}

std::optional<ExpressSettings::AppearanceMode> ExpressSettings::stringAsAppearanceMode(const std::string& text) {
    // Only case is normalised: "Dark" matches, but " dark" with a leading space gives nothing.
    const std::string name = upper(text);
    if (name == "LIGHT") return AppearanceMode::Light;
    if (name == "DARK") return AppearanceMode::Dark;
    if (name == "AUTO") return AppearanceMode::Auto;
    return std::nullopt;
}
